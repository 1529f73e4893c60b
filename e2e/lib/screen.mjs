// The common part of the tests' screen classes: one view of the launcher as a user sees it, read from the page
// and pressed through WebDriver.
//
//   class SupportScreen extends Screen { ... }
//   const screen = new SupportScreen(app);
//   await screen.open("Support", "Support");
import { By } from "selenium-webdriver";
import { waitFor } from "./wait.mjs";

/** `text` as an XPath string literal: in double quotes, or in single quotes when it holds a double quote. */
export function xpathText(text) {
  return text.includes('"') ? `'${text}'` : `"${text}"`;
}

export class Screen {
  /** @param {import("./app.mjs").App} app */
  constructor(app) {
    this.app = app;
  }

  /** The first element `locator` finds that is displayed, waited for up to 20 s. */
  async visible(locator, message) {
    return waitFor(
      async () => {
        for (const element of await this.app.driver.findElements(locator)) if (await element.isDisplayed()) return element;
        return null;
      },
      { timeout: 20_000, message },
    );
  }

  /** Presses the first displayed element `locator` finds, once there is one. */
  async click(locator, message) {
    await (await this.visible(locator, message)).click();
  }

  /** Waits until the main area shows the view `view` (its data-view). */
  async waitForView(view) {
    await waitFor(() => this.app.exec(`return document.querySelector('main')?.dataset.view === arguments[0]`, view), {
      message: `the view ${view}`,
    });
  }

  /** The navigation entry whose text starts with `label` (an entry may also hold a counter). */
  navEntry(label) {
    return this.visible(By.xpath(`//nav//button[starts-with(normalize-space(.), ${xpathText(label)})]`), `the entry ${label}`);
  }

  /** Presses the navigation entry `label` and waits until the main area shows the view `view`. */
  async open(label, view) {
    await (await this.navEntry(label)).click();
    await this.waitForView(view);
  }

  /** A screenshot once the web view has drawn the page's latest state (two frames). */
  async shot(name) {
    await this.app.execAsync("const done = arguments[arguments.length - 1]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
    return this.app.screenshot(name);
  }
}

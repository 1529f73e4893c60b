// Site events and the collectible spawner in the real app against the devserver: the user bar's event bell with
// its popover and a redeem, which the open events page shows too; the events page's tabs; a collectible made to
// show up by fixing the page's random source, claimed with a click (a second click claims nothing), and its
// toast; and a reply the page cannot use.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { App } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { clearToken } from "../lib/keyring.mjs";
import { signInAs } from "../lib/signin.mjs";
import { waitFor } from "../lib/wait.mjs";

const CURRENT_BELL = By.css('button[title="Aktuelles Event"]');
const POPOVER = By.css('[role="dialog"][aria-label="Events"]');
const PAGE_CARD = By.css('main section[aria-label="Aktuelles Event"]');
const COLLECTIBLE = By.xpath('//button[contains(@title, "Klicken zum Einsammeln!")]');

function xpathText(text) {
  return text.includes('"') ? `'${text}'` : `"${text}"`;
}

/** The first displayed element `locator` finds, once there is one. */
async function shown(app, locator, message, timeout = 20_000) {
  return waitFor(
    async () => {
      for (const element of await app.driver.findElements(locator)) if (await element.isDisplayed()) return element;
      return null;
    },
    { timeout, message },
  );
}

const byText = (text, element = "*") => By.xpath(`//${element}[normalize-space(.)=${xpathText(text)}]`);
const within = (scope, text, element = "*") => scope.findElements(By.xpath(`.//${element}[normalize-space(.)=${xpathText(text)}]`));

/** Starts the launcher signed in as `user` and waits for the portal to know the user. */
async function startAs(app, user, label) {
  await signInAs(user);
  await app.start({ label });
  await shown(app, By.xpath(`//button[@aria-haspopup="menu"][.//span[normalize-space(.)=${xpathText(user)}]]`), `the portal of ${user}`);
}

async function openEventsPage(app) {
  await (await shown(app, By.xpath('//nav//button[normalize-space(.)="Events"] | //button[normalize-space(.)="Events"]'), "the Events entry")).click();
  return shown(app, PAGE_CARD, "the events page's card");
}

const requestsTo = async (method, path) => (await devserver.requests()).filter((r) => r.method === method && r.path === path);

/** The badge "1" on the bell, or null. */
async function bellBadge(app) {
  const [badge] = await app.driver.findElements(By.xpath('//button[@title="Aktuelles Event"]/span[normalize-space(.)="1"]'));
  return badge ?? null;
}

before(async () => {
  await devserver.resetBackend();
  await devserver.selectScenario("default");
  await clearToken();
});
after(async () => {
  await devserver.selectScenario("default");
  await clearToken();
});

describe("the event bell and a redeem after collecting has ended", () => {
  const app = new App();
  before(async () => {
    await devserver.selectScenario("siteevent-redeem-only");
    await startAs(app, "demo", "events-redeem");
  }, { timeout: 90_000 });
  after(() => app.quit(), { timeout: 30_000 });

  it("a redeem in the popover shows as redeemed in the popover, on the bell and on the open events page", async () => {
    const card = await openEventsPage(app);
    await shown(app, By.xpath('//main//button[normalize-space(.)="75 XTS"]'), "the page's XTS button");
    assert.ok(await bellBadge(app), "the bell's badge while the reward waits");

    await (await shown(app, CURRENT_BELL, "the green bell")).click();
    const popover = await shown(app, POPOVER, "the popover");
    const popoverText = await popover.getText();
    for (const text of ["WINTERFEST 2026", "FORTSCHRITT", "9/8", "+75 XTS", "+9 BPC", "FRÜHLINGSERWACHEN"]) {
      assert.ok(popoverText.toUpperCase().includes(text), `the popover shows ${text}: ${popoverText}`);
    }
    assert.match(popoverText, /⚠️ Einlösen nur bis \d{1,2}\. \S+ \d{4}/);
    await app.screenshot("popover-redeem-offer");

    await devserver.clearRequests();
    const [xts] = await within(popover, "75 XTS", "button");
    await xts.click();
    await shown(app, By.xpath('//*[@role="dialog"]//*[normalize-space(.)="✅ Belohnung erfolgreich eingelöst!"]'), "the success line");
    await shown(app, By.xpath('//*[@role="dialog"]//*[normalize-space(.)="Belohnung bereits eingelöst!"]'), "the popover's redeemed line");
    assert.deepEqual(await within(popover, "75 XTS", "button"), [], "the popover offers no second redeem");
    assert.equal(await bellBadge(app), null, "the badge is gone");
    await app.screenshot("popover-redeemed");

    // The page was open all along: it shows the same record without being opened again.
    await waitFor(async () => (await within(card, "Belohnung bereits eingelöst!")).length > 0, { message: "the page's redeemed line" });
    assert.deepEqual(await within(card, "75 XTS", "button"), []);
    const redeems = await requestsTo("POST", "/api/siteevents/redeem");
    assert.equal(redeems.length, 1);
    const { body } = await devserver.api("GET", "/siteevents/me", { token: redeems[0].headers.authorization.slice(7) });
    assert.equal(body.stats.redeemed, true);
  });
});

describe("collecting: the events page and a collectible", () => {
  const app = new App();
  before(async () => {
    // The end-to-end devserver keeps collectibles from spawning unless a test asks for them.
    await devserver.selectScenario("siteevent-spawns");
    await startAs(app, "admin", "events-collect");
    // Every draw of the page's random source is 0.01 from now on: a tick shows the first candidate (below the
    // 8 % chance, at the start of the weighted walk) at 6.79 % from the left and 15.65 % from the top.
    await app.exec("Math.random = () => 0.01;");
  }, { timeout: 90_000 });
  after(() => app.quit(), { timeout: 30_000 });

  it("the page's card and its three tabs", async () => {
    const card = await openEventsPage(app);
    const text = await card.getText();
    assert.ok(text.includes("Winterfest 2026"), text);
    assert.match(text, /130\s*XTS GESAMMELT/i);
    assert.match(text, /15\s*\/8\s*GEFUNDEN/i);
    assert.ok(text.includes("100% abgeschlossen"), text);
    assert.ok(text.includes("⏳ Einlösen möglich ab "), text);

    const panel = () => shown(app, By.css('main [role="tabpanel"]'), "the tab panel");
    // A tab is open once it is selected and its underline has faded in.
    const openTab = async (name) => {
      const tab = await shown(app, By.xpath(`//button[@role="tab"][normalize-space(.)=${xpathText(name)}]`), `the tab ${name}`);
      await tab.click();
      await waitFor(
        () => app.exec("return arguments[0].getAttribute('aria-selected') === 'true' && getComputedStyle(arguments[0]).borderBottomColor === 'rgb(74, 222, 128)'", tab),
        { message: `the tab ${name} to be open` },
      );
    };
    const cards = await (await panel()).findElements(By.css("li"));
    assert.equal(cards.length, 8);
    assert.equal((await Promise.all(cards.map((c) => c.getAttribute("data-found")))).filter((f) => f === "true").length, 2);
    await app.screenshot("events-page-collectibles");

    await openTab("Rangliste");
    await waitFor(async () => (await (await panel()).findElements(By.css("li"))).length === 4, { message: "four leaderboard rows" });
    const rows = await (await panel()).findElements(By.css("li"));
    const ranks = await Promise.all(rows.map(async (row) => (await row.findElement(By.css("span")).getText()).trim()));
    assert.deepEqual(ranks, ["🥇", "🥈", "🥉", "#4"]);
    // The names are cut with an ellipsis when long, which WebDriver's visible text leaves out: read the text.
    const names = await Promise.all(rows.map(async (row) => (await row.findElement(By.css("span:nth-child(2)")).getAttribute("textContent"))));
    assert.deepEqual(names, ["admin", "demo", "gamemaster", "helfer"]);
    await app.screenshot("events-page-leaderboard");

    await openTab("Titel");
    await waitFor(async () => (await (await panel()).getText()).includes("Rang 4–10"), { message: "the titles" });
    assert.ok((await (await panel()).getText()).includes("Rang 1–1"));
  });

  it("a collectible shows up at a tick, a double click claims it once, and the toast shows", async () => {
    const button = await shown(app, COLLECTIBLE, "a collectible (the tick runs every 10 s)", 25_000);
    assert.equal(await button.getAttribute("title"), "Schneeflocke (common) – Klicken zum Einsammeln!");
    const rect = await button.getRect();
    const view = await app.exec("return { width: window.innerWidth, height: window.innerHeight };");
    assert.ok(Math.abs(rect.x - view.width * 0.0679) <= 1, `left edge ${rect.x} of ${view.width}`);
    // The float moves it up by up to 8 px.
    assert.ok(rect.y <= view.height * 0.1565 + 1 && rect.y >= view.height * 0.1565 - 9, `top edge ${rect.y} of ${view.height}`);
    await app.screenshot("collectible-floating");

    await devserver.clearRequests();
    await app.driver.actions({ async: true }).doubleClick(button).perform();
    const toast = await shown(app, By.xpath('//*[@role="status"][.//p[normalize-space(.)="Schneeflocke eingesammelt!"]]'), "the toast", 10_000);
    assert.ok((await toast.getText()).includes("+5 XTS"));
    await app.screenshot("claim-toast");

    // The claim ends with a reload of the event; by then a second claim would have been sent.
    await waitFor(async () => (await requestsTo("GET", "/api/siteevents/active")).length > 0, { message: "the reload after the claim" });
    assert.equal((await requestsTo("POST", "/api/siteevents/claim")).length, 1);
    assert.deepEqual(await app.driver.findElements(COLLECTIBLE), []);
    const token = (await requestsTo("POST", "/api/siteevents/claim"))[0].headers.authorization.slice(7);
    const { body } = await devserver.api("GET", "/siteevents/me", { token });
    assert.equal(body.stats.found_count, 16);
    // The toast leaves after 3 s.
    await waitFor(async () => (await app.driver.findElements(By.xpath('//*[@role="status"][.//p[contains(., "eingesammelt!")]]'))).length === 0, {
      message: "the toast to leave",
    });
  });

  it("a record that is not JSON shows no event; the window keeps working", async () => {
    await devserver.selectScenario("api-not-json-siteevents-me");
    try {
      await (await shown(app, byText("Startseite", "button"), "the Startseite entry")).click();
      await (await shown(app, byText("Events", "button"), "the Events entry")).click();
      await shown(app, By.xpath('//main//*[normalize-space(.)="Kein aktives Event"]'), "the page without an event");
      assert.ok((await requestsTo("GET", "/api/siteevents/me")).length > 0);
      await app.screenshot("events-page-failed-record");
      // The user bar still answers: the bell opens with what it had.
      await (await shown(app, CURRENT_BELL, "the bell")).click();
      assert.ok((await (await shown(app, POPOVER, "the popover")).getText()).includes("Winterfest 2026"));
    } finally {
      await devserver.selectScenario("siteevent-spawns");
    }
  });
});

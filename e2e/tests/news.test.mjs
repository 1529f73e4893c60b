// The news on the home view, in the real launcher against the devserver: the cards as laid out, articles and the
// archive opened through the desktop's handler (a recording stand-in), and news replies that are not JSON or of the
// wrong shape.
import assert from "node:assert/strict";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { signInAs } from "../lib/signin.mjs";
import { urlRecorder } from "../lib/urlHandler.mjs";
import { waitFor } from "../lib/wait.mjs";

// The loopback build serves the community site from the devserver's origin too.
const siteOrigin = () => devserver.origin;

const GAP = 12;
const BORDER = "rgb(30, 30, 40)";
const BORDER_HOVERED = "rgb(58, 58, 72)";
const DATE = new Intl.DateTimeFormat("de-DE", { day: "numeric", month: "numeric", year: "numeric" });
const COUNT = new Intl.NumberFormat("de-DE");

const HOME = By.css('main[data-view="Spiele"]');
const CARDS = By.css('main [data-news-card]');

function xpathText(text) {
  return text.includes('"') ? `'${text}'` : `"${text}"`;
}

/** The view's cards once `count` of them show, in document order. */
async function cardsShown(app, count) {
  return waitFor(
    async () => {
      const cards = await app.driver.findElements(CARDS);
      return cards.length === count && cards;
    },
    { timeout: 20_000, message: `${count} news cards on the home view` },
  );
}

const kindOf = (card) => card.getAttribute("data-news-card");

/** An element's box, read in the page: WebDriver's own rectangle refuses elements scrolled out of the view. */
async function rectOf(app, element) {
  const { x, y, width, height } = await app.exec(
    "const r = arguments[0].getBoundingClientRect(); return { x: r.x, y: r.y, width: r.width, height: r.height };",
    element,
  );
  return { x, y, width, height };
}

/**
 * The text as drawn (capitals and all). WebDriver's own text leaves out boxes cut to a number of lines, so the
 * page's rendered text is read instead.
 */
const renderedText = (app, element) => app.exec("return arguments[0].innerText", element);

/** Whether two lengths agree to within a pixel (layout rounds to device pixels). */
function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) <= 1, `${what}: ${actual} is not ${expected}`);
}

/** Presses the title bar's navigation entry labelled `label`. */
async function navigate(app, label) {
  const entry = await app.driver.findElement(By.xpath(`//nav//button[normalize-space(.)=${xpathText(label)}]`));
  await entry.click();
}

describe("news on the home view", () => {
  const urls = urlRecorder();
  const app = useApp({
    setup: async (profile) => {
      await devserver.selectScenario("default");
      await signInAs("demo");
      await urls.install(profile);
    },
  });
  let expected;

  before(async () => {
    const reply = await devserver.api("GET", "/news");
    assert.equal(reply.body.success, true);
    assert.ok(reply.body.data.length > 7, "the sample data has more news than the view shows");
    expected = reply.body.data.slice(0, 7);
  });

  it("shows the first seven items: the top story, two secondary stories and a grid of four", async () => {
    // The home view mounts once the stored session has been read.
    await waitFor(() => app.driver.findElements(HOME).then((found) => found.length > 0), { message: "the home view" });
    const cards = await cardsShown(app, 7);
    assert.deepEqual(await Promise.all(cards.map(kindOf)), [
      "top", "secondary", "secondary", "grid", "grid", "grid", "grid",
    ]);

    for (const [index, item] of expected.entries()) {
      const card = cards[index];
      // Found by the text as sent; what shows is in capitals.
      const title = await card.findElement(By.xpath(`.//span[normalize-space(.)=${xpathText(item.title)}]`));
      assert.equal(await renderedText(app, title), item.title.toLocaleUpperCase("de-DE"), `card ${index + 1}`);
      const date = DATE.format(new Date(item.created_at));
      const dates = await card.findElements(By.xpath(`.//span[normalize-space(.)="${date}"]`));
      assert.equal(dates.length, 1, `the date of card ${index + 1}`);
      const pictures = await card.findElements(By.css("img"));
      assert.equal(pictures.length, item.img_url ? 1 : 0, `the picture of card ${index + 1}`);
      if (item.img_url) {
        assert.equal(await pictures[0].getAttribute("src"), item.img_url);
        await waitFor(() => app.exec("return arguments[0].complete && arguments[0].naturalWidth > 0", pictures[0]), {
          message: `the picture of card ${index + 1} to load`,
        });
      }
    }

    const top = cards[0];
    assert.equal((await top.findElements(By.xpath('.//span[normalize-space(.)="Top Story"]'))).length, 1);
    const countBeside = (icon) =>
      app.exec(`const svg = arguments[0].querySelector("svg.${icon}"); return svg && svg.parentElement.innerText;`,
        top);
    assert.equal(await countBeside("lucide-heart"), COUNT.format(expected[0].likes_count));
    assert.equal(await countBeside("lucide-message-circle"), COUNT.format(expected[0].comments_count));

    const heading = await app.driver.findElement(By.xpath('//main//h2[normalize-space(.)="News"]'));
    assert.equal(await renderedText(app, heading), "NEWS");
    const archive = await app.driver.findElement(By.xpath('//main//button[normalize-space(.)="Archiv →"]'));
    assert.equal(await renderedText(app, archive), "ARCHIV →");
  });

  it("lays the cards out: a 240 px feature row split two thirds to one third, then four equal columns", async () => {
    const cards = await cardsShown(app, 7);
    const [top, second, third, ...grid] = await Promise.all(cards.map((card) => rectOf(app, card)));

    near(top.height, 240, "the top story's height");
    near(second.y, top.y, "the column's top");
    near(second.x, top.x + top.width + GAP, "the column's left edge");
    near(top.width, 2 * second.width, "two thirds beside one third");
    near(second.height, third.height, "the secondary cards share the column");
    near(second.height + GAP + third.height, 240, "the column's height");
    near(third.y, second.y + second.height + GAP, "the gap between the secondary cards");

    const rowWidth = top.width + GAP + second.width;
    near(grid[0].x, top.x, "the grid's left edge");
    near(grid[0].y, top.y + 240 + 16, "the grid below the feature row");
    for (const [index, rect] of grid.entries()) {
      near(rect.y, grid[0].y, `grid card ${index + 1} in the same row`);
      near(rect.width, (rowWidth - 3 * GAP) / 4, `grid card ${index + 1}'s width`);
      near(rect.x, grid[0].x + index * (rect.width + GAP), `grid card ${index + 1}'s place`);
    }
    const strip = await cards[3].findElement(By.css("img"));
    near((await rectOf(app, strip)).height, 80, "the grid card's picture strip");

    for (const card of cards) {
      assert.equal(await card.getCssValue("border-top-color"), BORDER);
      assert.equal(await card.getCssValue("border-top-left-radius"), "8px");
      assert.equal(await card.getCssValue("cursor"), "pointer");
    }
    await app.screenshot("home-top");
    await app.exec("document.querySelector('main').scrollTop = document.querySelector('main').scrollHeight");
    await app.screenshot("home-grid");
  });

  it("a hovered card lights its border and grows its picture, clipped by the card", async () => {
    const [top] = await cardsShown(app, 7);
    await app.exec("document.querySelector('main').scrollTop = 0");
    const picture = await top.findElement(By.css("img"));
    await app.driver.actions({ async: true }).move({ origin: top }).perform();
    await waitFor(async () => (await top.getCssValue("border-top-color")) === BORDER_HOVERED, {
      message: "the hovered border",
    });
    await waitFor(async () => (await picture.getCssValue("scale")) === "1.05", {
      timeout: 5_000,
      message: "the picture at 105 %",
    });
    assert.equal(await top.getCssValue("overflow"), "hidden");
    assert.equal(await picture.getCssValue("transition-duration"), "0.5s");
    await app.screenshot("top-story-hovered");
    await app.driver.actions({ async: true }).move({ x: 5, y: 5 }).perform();
    await waitFor(async () => (await top.getCssValue("border-top-color")) === BORDER, { message: "the border at rest" });
  });

  it("a press on a card opens its article, and the archive button the archive, in the system browser", async () => {
    const cards = await cardsShown(app, 7);
    const page = await app.exec("return location.href");
    await cards[0].click();
    let opened = await urls.waitFor(1);
    assert.deepEqual(opened, [`${siteOrigin()}/news/${expected[0].id}`]);

    // A grid card from the keyboard.
    await app.exec("arguments[0].focus()", cards[6]);
    await cards[6].sendKeys(Key.ENTER);
    opened = await urls.waitFor(2);
    assert.equal(opened[1], `${siteOrigin()}/news/${expected[6].id}`);

    await cards[2].click();
    opened = await urls.waitFor(3);
    assert.equal(opened[2], `${siteOrigin()}/news/${expected[2].id}`);

    await app.driver.findElement(By.xpath('//main//button[normalize-space(.)="Archiv →"]')).click();
    opened = await urls.waitFor(4);
    assert.equal(opened[3], `${siteOrigin()}/news`);

    // The launcher's own page stays where it was.
    assert.equal(await app.exec("return location.href"), page);
    assert.equal((await app.driver.findElements(CARDS)).length, 7);
  });
});

describe("news: a reply that is not JSON", () => {
  const app = useApp({
    // The news load once, at start: the fault must be in place before the launcher starts.
    setup: async () => {
      await devserver.selectScenario("api-not-json-news");
      await devserver.clearRequests();
      await signInAs("demo");
    },
  });

  after(() => devserver.selectScenario("default"));

  /** The home view once the load has ended: no loading text; answers its element count. */
  const homeSettled = () =>
    waitFor(
      () =>
        app.exec(
          `const main = document.querySelector('main[data-view="Spiele"]');
           return main !== null && !main.textContent.includes('Lade News') && { children: main.childElementCount };`,
        ),
      { timeout: 20_000, message: "the home view after the news load" },
    );

  /** Waits until the main area shows the view of `key`; answers its element count. */
  const viewShown = (key) =>
    waitFor(
      async () => {
        const [view] = await app.driver.findElements(By.css(`main[data-view="${key}"]`));
        return view !== undefined && { children: await app.exec("return arguments[0].childElementCount", view) };
      },
      { message: `the view ${key}` },
    ).then((view) => view.children);

  it("leaves the home view blank and the rest of the window working", async () => {
    assert.deepEqual(await homeSettled(), { children: 0 });
    const asked = (await devserver.requests()).filter((r) => r.method === "GET" && r.path === "/api/news");
    assert.equal(asked.length, 1, "the news were asked for once");
    // The portal around it is there: the account button names the signed-in user.
    const account = By.xpath('//button[@aria-haspopup="menu"][.//span[normalize-space(.)="demo"]]');
    await waitFor(async () => (await app.driver.findElements(account)).length === 1, {
      timeout: 20_000,
      message: "the account button of demo",
    });
    await app.screenshot("home-blank");

    await navigate(app, "Community");
    await viewShown("Community");
    await navigate(app, "Shop");
    assert.equal(await viewShown("Shop"), 0, "the shop key shows the (blank) news too");
    await navigate(app, "Startseite");
    assert.deepEqual(await homeSettled(), { children: 0 });

    // The launch bar's settings button still opens its dialog, which closes again.
    await app.driver.findElement(By.css('footer button[aria-label="Einstellungen"]')).click();
    const settings = By.xpath('//*[@role="dialog"][.//h2[normalize-space(.)="Einstellungen"]]');
    const dialog = await waitFor(async () => (await app.driver.findElements(settings))[0], {
      message: "the settings dialog",
    });
    assert.ok(await dialog.isDisplayed());
    await dialog.findElement(By.css('button[aria-label="Dialog schließen"]')).click();
    await waitFor(async () => (await app.driver.findElements(By.css('[role="dialog"]'))).length === 0, {
      message: "the settings dialog to close",
    });
    const again = (await devserver.requests()).filter((r) => r.method === "GET" && r.path === "/api/news");
    assert.equal(again.length, 1, "no second news load");
  });
});

describe("news: a reply of the wrong shape", () => {
  const urls = urlRecorder();
  const app = useApp({
    setup: async (profile) => {
      await devserver.selectScenario("api-wrong-shape-news");
      await signInAs("demo");
      await urls.install(profile);
    },
  });

  after(() => devserver.selectScenario("default"));

  it("shows the one usable item as a top story without title, date, counts or picture, and opens it", async () => {
    const reply = await devserver.api("GET", "/news");
    const usable = reply.body.data.filter((item) => item !== null && typeof item === "object" && item.id !== undefined);
    assert.equal(usable.length, 1, "the fault's body holds one item with an id");

    const [card] = await cardsShown(app, 1);
    assert.equal(await kindOf(card), "top");
    assert.equal((await renderedText(app, card)).trim(), "TOP STORY");
    assert.equal((await card.findElements(By.css("img, svg"))).length, 0);
    const main = await app.driver.findElement(HOME);
    assert.doesNotMatch(await renderedText(app, main), /Invalid|NaN|undefined|null|\[object/);
    await app.screenshot("wrong-shape");

    await card.click();
    assert.deepEqual(await urls.waitFor(1), [`${siteOrigin()}/news/${usable[0].id}`]);
  });
});

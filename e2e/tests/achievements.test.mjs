// The achievements view in the real app against the devserver's backend, signed in as demo: the trophy opens it,
// the statistics and the three tabs, a goal set and cleared, a title chosen, the hall of fame with its pictures,
// and replies of the wrong kind that leave the window working.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { Screen, xpathText } from "../lib/screen.mjs";
import { signInFresh } from "../lib/signin.mjs";
import { waitFor } from "../lib/wait.mjs";

const VIEW = 'main[data-view="Achievements"]';

/** The achievements view as a user sees it, read from the page. */
class AchievementsScreen extends Screen {
  /**
   * Opens the view with the user bar's trophy. The bar's items sit at its right end and move while the user
   * record, balances and bells arrive: the press waits until the trophy has stood still for a moment.
   */
  async openWithTrophy() {
    const trophy = await this.visible(By.css('button[aria-label="Erfolge"][title="Erfolge"]'), "the trophy");
    let last = null;
    await waitFor(async () => {
      const settled = await this.app.exec(`
        const bar = document.querySelector('button[aria-label="Erfolge"]')?.parentElement;
        return !!bar && bar.textContent.includes('demo') && bar.textContent.includes('XTS');
      `);
      if (!settled) return false;
      const { x, y } = await trophy.getRect();
      const still = last !== null && last.x === x && last.y === y;
      last = { x, y };
      return still;
    }, { interval: 300, message: "the trophy standing still" });
    await trophy.click();
    await this.waitForView("Achievements");
  }

  leave() {
    return this.open("Startseite", "Spiele");
  }

  /** What the view shows: "loading", the failure text, or the tiles and tabs. */
  state() {
    return this.app.exec(`
      const view = document.querySelector(arguments[0]);
      if (!view) return null;
      const alert = view.querySelector('[role="alert"]');
      if (alert) return { error: alert.textContent };
      const tabs = [...view.querySelectorAll('[role="tab"]')];
      if (tabs.length === 0) return { loading: view.textContent.includes('Lade Erfolge…') };
      const tiles = [...view.querySelectorAll('.grid-cols-4 > div')].map((tile) => [...tile.children].map((c) => c.textContent));
      return {
        tiles,
        tabs: tabs.map((t) => t.textContent),
        selected: tabs.filter((t) => t.getAttribute('aria-selected') === 'true').map((t) => t.textContent),
      };
    `, VIEW);
  }

  async waitForTabs() {
    return waitFor(async () => {
      const state = await this.state();
      return state?.tabs ? state : null;
    }, { timeout: 20_000, message: "the tiles and tabs" });
  }

  /** Every achievement card: name, points text, progress percent, count text, goal button text. */
  cards() {
    return this.app.exec(`
      return [...document.querySelectorAll(arguments[0] + ' article')].map((card) => ({
        name: card.getAttribute('aria-label'),
        bar: card.querySelector('[role="progressbar"]')?.getAttribute('aria-valuenow') ?? null,
        count: [...card.querySelectorAll('span')].find((s) => /^\\d+\\/\\d+$/.test(s.textContent))?.textContent ?? null,
        goal: card.querySelector('button')?.textContent ?? null,
      }));
    `, VIEW);
  }

  /** Every title card: its text and whether it is the active one. */
  titles() {
    return this.app.exec(`
      return [...document.querySelectorAll(arguments[0] + ' button[aria-pressed]')].map((b) => ({
        text: b.textContent,
        active: b.getAttribute('aria-pressed') === 'true',
        enabled: !b.disabled,
      }));
    `, VIEW);
  }

  /** Every hall-of-fame row: name, title line, picture address (and whether it loaded), own row. */
  leaders() {
    return this.app.exec(`
      return [...document.querySelectorAll(arguments[0] + ' li')].map((row) => {
        const lines = row.querySelectorAll('span.truncate');
        const img = row.querySelector('img');
        return {
          name: lines[0]?.textContent ?? null,
          title: lines[1]?.textContent ?? null,
          picture: img ? img.getAttribute('src') : null,
          loaded: img ? img.complete && img.naturalWidth > 0 : null,
          own: row.getAttribute('aria-current') === 'true',
          text: row.textContent,
        };
      });
    `, VIEW);
  }

  async chooseTab(label) {
    const tab = await this.visible(By.xpath(`//main//*[@role="tab"][normalize-space(.)=${xpathText(label)}]`), `the tab ${label}`);
    await tab.click();
    await waitFor(async () => (await tab.getAttribute("aria-selected")) === "true", { message: `${label} selected` });
  }

  async pressGoal(name) {
    const button = await this.visible(By.xpath(`//main//article[@aria-label=${xpathText(name)}]//button`), `the goal button of ${name}`);
    await button.click();
  }

  async pressTitle(name) {
    const button = await this.visible(By.xpath(`//main//button[@aria-pressed][contains(., ${xpathText(name)})]`), `the title ${name}`);
    await button.click();
  }

  /** A screenshot once colour changes have run their course and the web view has drawn the page (two frames). */
  async screenshot(name) {
    await waitFor(() => this.app.exec(`return document.getAnimations().every((a) => !(a instanceof CSSTransition))`), {
      message: "the colour changes ending",
    });
    return this.shot(name);
  }

  /** Scrolls the tab's own content to its end (or back to the top). */
  scrollContent(where) {
    return this.app.exec(`
      const content = document.querySelector(arguments[0] + ' .overflow-y-auto');
      if (content) content.scrollTop = arguments[1] === 'end' ? content.scrollHeight : 0;
    `, VIEW, where);
  }
}

async function achievementsOf(token) {
  const { body } = await devserver.api("GET", "/achievements", { token });
  assert.equal(body.ok, true, "the backend's own list");
  return body;
}

const goalsOf = async (token) => (await achievementsOf(token)).data.filter((a) => a.is_goal).map((a) => a.name);
const leaderboardRequests = async () =>
  (await devserver.requests()).filter((r) => r.method === "GET" && r.path === "/api/achievements/leaderboard").length;

describe("the achievements view, signed in as demo", () => {
  let token = null;
  const app = useApp({
    setup: async () => {
      token = await signInFresh("demo");
    },
  });
  const screen = new AchievementsScreen(app);

  it("the trophy opens the view: the statistics, the tabs and one card per achievement", async () => {
    const backend = await achievementsOf(token);
    await devserver.clearRequests();
    await screen.openWithTrophy();
    const state = await screen.waitForTabs();
    const { stats } = backend;
    assert.deepEqual(state.tiles, [
      ["Erfolge", `${stats.unlocked_count}/${stats.total_count}`],
      ["Fortschritt", `${stats.completion_percent}%`],
      ["Punkte", String(stats.achievement_points)],
      ["Titel", String(stats.titles_unlocked)],
    ]);
    assert.deepEqual(state.tabs, ["Erfolge", "Titel", "Hall of Fame"]);
    assert.deepEqual(state.selected, ["Erfolge"]);

    const cards = await screen.cards();
    assert.deepEqual(cards.map((c) => c.name), backend.data.map((a) => a.name));
    for (const [i, a] of backend.data.entries()) {
      const expected = {
        name: a.name,
        bar: a.requirements_count > 0 ? String(Math.min(100, Math.round((a.requirements_unlocked_count / a.requirements_count) * 100))) : null,
        count: a.requirements_count > 0 ? `${a.requirements_unlocked_count}/${a.requirements_count}` : null,
        goal: a.is_unlocked ? null : a.is_goal ? "Ist aktuelles Ziel" : "Als Ziel setzen",
      };
      assert.deepEqual(cards[i], expected, a.name);
    }
    // The leaderboard waits for its tab.
    assert.equal(await leaderboardRequests(), 0);
    await screen.screenshot("achievements-tab-erfolge");
    await screen.scrollContent("end");
    await screen.screenshot("achievements-tab-erfolge-end");
    await screen.scrollContent("top");
  });

  it("sets a goal and clears it", async () => {
    assert.deepEqual(await goalsOf(token), ["Sammler"]);
    await screen.pressGoal("Plaudertasche");
    await waitFor(async () => {
      const goals = (await screen.cards()).filter((c) => c.goal === "Ist aktuelles Ziel").map((c) => c.name);
      return goals.length === 1 && goals[0] === "Plaudertasche";
    }, { message: "Plaudertasche as the goal" });
    assert.deepEqual(await goalsOf(token), ["Plaudertasche"]);
    assert.equal((await screen.cards()).find((c) => c.name === "Sammler").goal, "Als Ziel setzen");

    await screen.pressGoal("Plaudertasche");
    await waitFor(async () => (await screen.cards()).every((c) => c.goal !== "Ist aktuelles Ziel"), { message: "no goal" });
    assert.deepEqual(await goalsOf(token), []);
  });

  it("chooses a title and shows it active", async () => {
    await screen.chooseTab("Titel");
    const before = await screen.titles();
    assert.deepEqual(before.map((t) => [t.text, t.active]), [
      ["🗳️ der Treueaus: Stammwähler", true],
      ["🌅 der Frühaufsteheraus: Frühaufsteher", false],
    ]);
    await screen.screenshot("achievements-tab-titel");

    await screen.pressTitle("der Frühaufsteher");
    await waitFor(async () => {
      const titles = await screen.titles();
      return titles.length === 2 && !titles[0].active && titles[1].active && titles.every((t) => t.enabled);
    }, { message: "der Frühaufsteher active" });
    assert.equal((await achievementsOf(token)).user.active_title_id, 15);
    await screen.screenshot("achievements-title-chosen");
  });

  it("the hall of fame loads when its tab opens: every player, pictures, titles, the own row", async () => {
    const { body } = await devserver.api("GET", "/achievements/leaderboard", { token });
    await devserver.clearRequests();
    await screen.chooseTab("Hall of Fame");
    const rows = await waitFor(async () => {
      const shown = await screen.leaders();
      return shown.length === body.leaders.length && shown.every((r) => r.loaded !== false) ? shown : null;
    }, { timeout: 20_000, message: "the leaders with their pictures" });
    assert.deepEqual(rows.map((r) => r.name), body.leaders.map((l) => l.name));
    assert.deepEqual(rows.filter((r) => r.own).map((r) => r.name), ["demo"]);
    assert.equal(rows.find((r) => r.name === "demo").title, "🌅 der Frühaufsteher", "the title chosen before");

    for (const [i, leader] of body.leaders.entries()) {
      const expected = leader.avatar
        ? /^https?:/.test(leader.avatar) ? leader.avatar : `${devserver.origin}/${leader.avatar.replace(/^\/+/, "")}`
        : null;
      assert.equal(rows[i].picture, expected, leader.name);
      assert.equal(rows[i].loaded, expected === null ? null : true, leader.name);
      assert.ok(rows[i].text.endsWith(String(leader.total_achievement_points)), rows[i].text);
    }
    assert.ok(rows.some((r) => r.picture?.startsWith(`${devserver.origin}/avatars/`)), "a path on the backend");
    assert.ok(rows.every((r) => !r.picture?.slice(8).includes("//")), "no doubled slash");
    await screen.screenshot("achievements-tab-hall-of-fame");

    // Leaders are there: a return to the tab does not ask again.
    await screen.chooseTab("Erfolge");
    await screen.chooseTab("Hall of Fame");
    assert.equal((await screen.leaders()).length, body.leaders.length);
    assert.equal(await leaderboardRequests(), 1);
  });

  it("opens afresh on the first tab", async () => {
    await screen.leave();
    await screen.openWithTrophy();
    assert.deepEqual((await screen.waitForTabs()).selected, ["Erfolge"]);
  });
});

describe("the achievements view with bad replies", () => {
  const app = useApp({
    label: "achievements-bad-replies",
    setup: () => signInFresh("demo"),
  });
  const screen = new AchievementsScreen(app);
  after(() => devserver.selectScenario("default"));

  it("an error page shows the failure text; a list of the wrong shape shows what is usable; the window keeps working", async () => {
    await devserver.selectScenario("api-not-json-achievements");
    await screen.openWithTrophy();
    const failed = await waitFor(async () => (await screen.state())?.error, { timeout: 20_000, message: "the failure text" });
    assert.equal(failed, "Server nicht erreichbar.");
    await screen.screenshot("achievements-not-json");

    await devserver.selectScenario("api-wrong-shape-achievements");
    await screen.leave();
    await screen.openWithTrophy();
    const state = await screen.waitForTabs();
    assert.deepEqual(state.tiles.map(([, value]) => value), ["0/0", "0%", "0", "0"]);
    // Items without ids are dropped; progress above its goal fills the bar and no more.
    assert.deepEqual(await screen.cards(), [
      { name: "Übererfüllt", bar: "100", count: "3/3", goal: "Als Ziel setzen" },
      { name: "Falsche Farben", bar: null, count: null, goal: "Als Ziel setzen" },
    ]);
    await screen.screenshot("achievements-wrong-shape");

    await devserver.selectScenario("api-wrong-shape-achievements-leaderboard");
    await screen.chooseTab("Hall of Fame");
    const rows = await waitFor(async () => {
      const shown = await screen.leaders();
      return shown.length === 2 ? shown : null;
    }, { message: "the usable leaders" });
    assert.deepEqual(rows.map((r) => [r.name, r.title]), [["", null], ["gamemaster", "Bunt"]]);
    await screen.screenshot("achievements-wrong-shape-leaderboard");

    // The rest of the window works: the home view opens, and the view loads well once the backend does.
    await devserver.selectScenario("default");
    await screen.leave();
    await screen.openWithTrophy();
    assert.deepEqual((await screen.waitForTabs()).tiles[0], ["Erfolge", "3/11"]);
  });
});

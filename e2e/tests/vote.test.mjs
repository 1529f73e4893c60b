// The vote view in the real app against the devserver's backend, signed in as demo: the counter on the Vote
// entry, the site cards, a vote that opens the site in the desktop's browser (a recording stand-in) and claims
// the reward, and replies of the wrong kind that leave the window working.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { By } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { Screen, xpathText } from "../lib/screen.mjs";
import { signInFresh } from "../lib/signin.mjs";
import { urlRecorder } from "../lib/urlHandler.mjs";
import { waitFor } from "../lib/wait.mjs";

const GRANTED = /^\+(\d+) (XTS|BPC) erhalten! 🎉 {2}Streak: (\d+) Tage$/;

/** The vote view as a user sees it, read from the page. */
class VoteScreen extends Screen {
  /** The counter on the Vote entry and whether its star is green. */
  counter() {
    return this.app.exec(`
      const entry = [...document.querySelectorAll('nav button')].find((b) => b.textContent.startsWith('Vote'));
      const count = entry?.querySelector('[data-testid="vote-count"]');
      return { count: count ? count.textContent : null, green: !!entry?.querySelector('svg')?.classList.contains('text-[#4ade80]') };
    `);
  }

  /** Every site card: name, reward range text, button text, whether the button takes a press. */
  cards() {
    return this.app.exec(`
      return [...document.querySelectorAll('main[data-view="Vote"] article')].map((card) => {
        const button = card.querySelector('button');
        const spans = card.querySelectorAll('span');
        return {
          name: card.getAttribute('aria-label'),
          range: spans[1]?.textContent ?? null,
          button: button.textContent,
          enabled: !button.disabled,
        };
      });
    `);
  }

  /** The claim result box: {kind: "granted" | "failed", text} or null while none shows. */
  result() {
    return this.app.exec(`
      const box = document.querySelector('main[data-view="Vote"] [role="status"], main[data-view="Vote"] [role="alert"]');
      return box ? { kind: box.getAttribute('role') === 'status' ? 'granted' : 'failed', text: box.textContent } : null;
    `);
  }

  async chooseCurrency(label) {
    const toggle = await this.visible(By.xpath(`//main//button[normalize-space(.)=${xpathText(label)}]`), `the toggle ${label}`);
    await toggle.click();
    await waitFor(async () => (await toggle.getAttribute("aria-pressed")) === "true", { message: `${label} chosen` });
  }

  async pressVote(name) {
    const button = await this.visible(
      By.xpath(`//main//article[@aria-label=${xpathText(name)}]//button[normalize-space(.)="Jetzt Voten"]`),
      `the vote button of ${name}`,
    );
    await button.click();
  }

  async scrollViewTo(where) {
    await this.app.exec(`const main = document.querySelector('main'); main.scrollTop = arguments[0] === 'end' ? main.scrollHeight : 0;`, where);
  }
}

async function overviewFor(token) {
  const { body } = await devserver.api("GET", "/vote/overview", { token });
  assert.equal(body.ok, true, "the backend's own overview");
  return body;
}

async function walletsOf(token) {
  const { body } = await devserver.api("GET", "/dashboard", { token });
  return body.data.user;
}

async function claimRequests() {
  return (await devserver.requests()).filter((r) => r.method === "POST" && r.path === "/api/vote/claim").length;
}

describe("the vote view, signed in as demo", () => {
  const urls = urlRecorder();
  let token = null;
  const app = useApp({
    setup: async (profile) => {
      await urls.install(profile);
      token = await signInFresh("demo");
    },
  });
  const screen = new VoteScreen(app);
  let votable = [];
  let count = 0;

  it("the Vote entry shows how many sites can be voted now, with a green star", async () => {
    const overview = await overviewFor(token);
    votable = overview.sites.filter((site) => site.remain_seconds === 0);
    assert.ok(votable.length >= 2 && votable.length < overview.sites.length, "the sample has votable and waiting sites");
    count = votable.length;
    await waitFor(async () => (await screen.counter()).count === String(count), { message: `the counter ${count}` });
    assert.equal((await screen.counter()).green, true);
  });

  it("the vote view shows the streak, the currency row and one card per site", async () => {
    const overview = await overviewFor(token);
    await screen.open("Vote", "Vote");
    await waitFor(async () => (await screen.cards()).length === overview.sites.length, { message: "the site cards" });
    const cards = await screen.cards();
    assert.deepEqual(cards.map((c) => c.name), overview.sites.map((s) => s.name));
    for (const [i, site] of overview.sites.entries()) {
      assert.equal(cards[i].range, `${site.reward_min}–${site.reward_max} XTS`, site.name);
      if (site.remain_seconds === 0) {
        assert.deepEqual([cards[i].button, cards[i].enabled], ["Jetzt Voten", true], site.name);
      } else {
        assert.match(cards[i].button, /^Verfügbar in(\d+h )?\d+m$/, site.name);
        assert.equal(cards[i].enabled, false, site.name);
      }
    }
    const streak = overview.global_streak;
    const bar = await app.exec(`return document.querySelector('[data-testid="vote-streak"]')?.textContent ?? null`);
    const bonus = streak.bonus_percent > 0 ? `\\+${streak.bonus_percent}%` : "";
    assert.match(bar, new RegExp(`^Streak${streak.days}T·${streak.weeks}W${bonus}(\\d+h )?\\d+m$`));
    // The counter stays while the view is open; the star loses its green.
    assert.deepEqual(await screen.counter(), { count: String(count), green: false });
    assert.equal(await screen.result(), null);
    await app.screenshot("vote-view");
    await screen.scrollViewTo("end");
    await app.screenshot("vote-view-cards");
    await screen.scrollViewTo("top");
  });

  it("a BPC vote opens the site, names BPC with the amount, and the site then waits", async () => {
    const site = votable[0];
    const before = await walletsOf(token);
    await screen.chooseCurrency("BPC");
    assert.ok((await screen.cards()).every((c) => c.range.endsWith(" BPC")));
    await screen.pressVote(site.name);

    assert.deepEqual(await urls.waitFor(1), [site.vote_url]);
    const granted = await waitFor(async () => {
      const result = await screen.result();
      return result?.kind === "granted" && result;
    }, { timeout: 20_000, message: "the green result" });
    const [, amount, currency, streakDays] = GRANTED.exec(granted.text) ?? [];
    assert.equal(currency, "BPC", granted.text);
    assert.ok(Number(amount) >= site.reward_min && Number(amount) <= site.reward_max, granted.text);
    assert.equal(Number(streakDays), (await overviewFor(token)).global_streak.days);
    const afterVote = await walletsOf(token);
    assert.equal(afterVote.wallet_bpc_legion - before.wallet_bpc_legion, Number(amount));
    assert.equal(afterVote.wallet_xts_mop, before.wallet_xts_mop);

    await waitFor(async () => (await screen.cards()).find((c) => c.name === site.name)?.button.startsWith("Verfügbar in"), {
      message: `${site.name} waiting`,
    });
    assert.equal((await screen.counter()).count, String(count - 1));
    count -= 1;
    await app.screenshot("vote-granted-bpc");

    // The result keeps naming the currency that was claimed; the ranges follow the new choice.
    await screen.chooseCurrency("XTS");
    assert.deepEqual(await screen.result(), granted);
    assert.ok((await screen.cards()).every((c) => c.range.endsWith(" XTS")));
  });

  it("a claim answered with an error page shows no result and the site stays votable", async () => {
    const site = votable[1];
    await devserver.selectScenario("api-not-json-vote-claim");
    const claimsBefore = await claimRequests();
    await screen.pressVote(site.name);
    assert.deepEqual((await urls.waitFor(2))[1], site.vote_url);
    await waitFor(async () => (await claimRequests()) === claimsBefore + 1, { message: "the claim at the backend" });
    await waitFor(async () => (await screen.cards()).find((c) => c.name === site.name)?.button === "Jetzt Voten", {
      message: `${site.name} votable again`,
    });
    assert.equal(await screen.result(), null);
    assert.equal((await screen.counter()).count, String(count));
    await app.screenshot("vote-claim-not-json");
  });

  it("a granted claim of the wrong shape shows 0 for what is missing", async () => {
    const site = votable[1];
    await devserver.selectScenario("api-wrong-shape-vote-claim");
    await screen.pressVote(site.name);
    const result = await waitFor(async () => (await screen.result()) ?? false, { message: "a result" });
    assert.deepEqual(result, { kind: "granted", text: "+0 XTS erhalten! 🎉  Streak: 0 Tage" });
    // The backend granted nothing: the site is still votable after the reload.
    await waitFor(async () => (await screen.cards()).find((c) => c.name === site.name)?.button === "Jetzt Voten", {
      message: `${site.name} votable`,
    });
    await devserver.selectScenario("default");
  });

  it("the view opens afresh with XTS and keeps the last result", async () => {
    await screen.chooseCurrency("BPC");
    await screen.open("Startseite", "Spiele");
    await screen.open("Vote", "Vote");
    const xts = await screen.visible(By.xpath(`//main//button[normalize-space(.)="XTS"]`), "the XTS toggle");
    assert.equal(await xts.getAttribute("aria-pressed"), "true");
    assert.deepEqual(await screen.result(), { kind: "granted", text: "+0 XTS erhalten! 🎉  Streak: 0 Tage" });
  });

  it("a view chosen while the one before is scrolled down opens from its top", async () => {
    const scrollTop = () => app.exec("return document.querySelector('main').scrollTop");
    for (const [label, view] of [["Startseite", "Spiele"], ["Vote", "Vote"]]) {
      await screen.scrollViewTo("end");
      assert.ok((await scrollTop()) > 0, "the view before is scrolled down");
      await screen.open(label, view);
      assert.equal(await scrollTop(), 0, `${view} at its top`);
    }
  });
});

describe("the vote view with an overview of the wrong shape", () => {
  const app = useApp({
    label: "vote-wrong-shape",
    setup: async () => {
      await signInFresh("demo");
      await devserver.clearRequests();
      await devserver.selectScenario("api-wrong-shape-vote");
    },
  });
  const screen = new VoteScreen(app);
  after(() => devserver.selectScenario("default"));

  it("shows the currency row and nothing else, no counter, and the window keeps working", async () => {
    await waitFor(
      async () => (await devserver.requests()).some((r) => r.method === "GET" && r.path === "/api/vote/overview"),
      { timeout: 20_000, message: "the overview load" },
    );
    await screen.open("Vote", "Vote");
    await screen.visible(By.xpath(`//main//*[normalize-space(.)="Belohnung als:"]`), "the currency row");
    assert.deepEqual(await screen.cards(), []);
    assert.equal(await app.exec(`return document.querySelector('[data-testid="vote-streak"]')`), null);
    assert.equal(await screen.result(), null);
    assert.deepEqual(await screen.counter(), { count: null, green: false });
    await app.screenshot("vote-wrong-shape");

    await screen.chooseCurrency("BPC");
    await screen.open("Startseite", "Spiele");
    await screen.open("Vote", "Vote");
    await screen.visible(By.xpath(`//main//button[normalize-space(.)="XTS"][@aria-pressed="true"]`), "XTS chosen again");
  });
});

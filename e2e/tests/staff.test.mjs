// The staff panel in the real app against the devserver's backend. Signed in as gamemaster: a search whose text
// holds characters that matter in a URL, a player's detail, a ban for 24 hours with its times, the unban, a mail
// with items and a teleport to a quick choice from a character's dialog, and replies of the wrong kind that
// leave the panel working. Signed in as demo (a player): no staff entry, no panel, no staff request.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { Screen, xpathText } from "../lib/screen.mjs";
import { signInFresh } from "../lib/signin.mjs";
import { waitFor } from "../lib/wait.mjs";

const SEARCH_PLACEHOLDER = "Name, E-Mail, ID, Charakter…";

/** The staff panel as a staff member sees it, read from the page. */
class StaffScreen extends Screen {
  button(text, scope = "//") {
    return this.visible(By.xpath(`${scope}/button[normalize-space(.)=${xpathText(text)}]`), `the button "${text}"`);
  }

  async openPanel() {
    await this.open("GM Panel", "GM Panel");
    return this.visible(By.css(`main input[placeholder="${SEARCH_PLACEHOLDER}"]`), "the search field");
  }

  async search(text) {
    const field = await this.visible(By.css(`main input[placeholder="${SEARCH_PLACEHOLDER}"]`), "the search field");
    await field.clear();
    await field.sendKeys(text, Key.ENTER);
  }

  /** The hits shown: [{name, line}], or the notice text when there are none; null while searching. */
  results() {
    return this.app.exec(`
      const list = document.querySelector('main ul[aria-label="Suchergebnisse"]');
      if (list) return [...list.querySelectorAll('button')].map((b) => ({ name: b.querySelector('span span').textContent, line: b.querySelector('span span + span').textContent }));
      if (document.querySelector('main [role="status"]')?.textContent === 'Suche…') return null;
      return document.evaluate('//main//p[contains(., "Enter drücken")]', document, null, 9, null).singleNodeValue?.textContent ?? null;
    `);
  }

  /** The detail shown: header, error, both cards and the character lists; null while none or loading. */
  detail() {
    return this.app.exec(`
      const region = document.querySelector('main [aria-label="Spielerdetails"]');
      const heading = region?.querySelector('h2');
      if (!heading) return null;
      const card = (label) => {
        const section = region.querySelector('section[aria-label="' + label + '"]');
        const group = (name) => section.querySelector('[aria-label="' + name + '"]');
        if (!group('Bann')) return { linked: false, text: section.textContent };
        const banned = group('Bann').querySelector('[data-banned]');
        return {
          linked: true,
          online: section.firstElementChild.lastElementChild.textContent,
          ban: banned ? [...banned.children].map((child) => child.textContent) : null,
          wallet: group('Wallet').firstElementChild.lastElementChild.textContent,
          premium: group('Premium').firstElementChild.lastElementChild.textContent,
        };
      };
      const lists = {};
      for (const list of region.querySelectorAll('section[aria-label="Charaktere"] ul')) {
        lists[list.getAttribute('aria-label')] = [...list.querySelectorAll('button')].map((b) => b.textContent);
      }
      return {
        name: heading.textContent,
        line: heading.parentElement.nextElementSibling.textContent,
        error: region.querySelector('[role="alert"]')?.textContent ?? null,
        mop: card('Mists of Pandaria'),
        legion: card('Legion / Veltharion'),
        characters: lists,
      };
    `);
  }

  async detailOf(name) {
    return waitFor(async () => {
      const detail = await this.detail();
      return detail?.name === name && detail;
    }, { timeout: 20_000, message: `the detail of ${name}` });
  }

  async choose(name) {
    await this.click(By.xpath(`//main//ul[@aria-label="Suchergebnisse"]//button[.//span[normalize-space(.)=${xpathText(name)}]]`), `the hit ${name}`);
    return this.detailOf(name);
  }

  cardPath(label) {
    return `//main//section[@aria-label=${xpathText(label)}]`;
  }

  async fill(placeholder, text, scope) {
    const field = await this.visible(By.xpath(`${scope}//*[@placeholder=${xpathText(placeholder)}]`), `the field ${placeholder}`);
    await field.clear();
    await field.sendKeys(text);
  }

  /** The open dialog: {name, realm, tab, result}; null when none. */
  dialog() {
    return this.app.exec(`
      const dialog = document.querySelector('[role="dialog"]');
      if (!dialog) return null;
      const box = dialog.querySelector('[role="status"], [role="alert"]');
      return {
        name: dialog.querySelector('h2').textContent,
        realm: dialog.querySelector('h2 + p').textContent,
        tab: dialog.querySelector('button[aria-pressed="true"]').textContent,
        result: box ? { ok: box.getAttribute('role') === 'status', text: box.textContent } : null,
      };
    `);
  }

  async result() {
    return waitFor(async () => (await this.dialog())?.result, { timeout: 20_000, message: "the action's result" });
  }
}

/** The query values of the staff searches the devserver received, decoded as the backend reads them. */
async function searchesReceived() {
  return (await devserver.requests())
    .filter((r) => r.method === "GET" && r.path === "/api/gm/users")
    .map((r) => new URLSearchParams(r.query.slice(1)).get("q"));
}

describe("the staff panel, signed in as gamemaster", () => {
  let token = null;
  const app = useApp({
    setup: async () => {
      token = await signInFresh("gamemaster");
    },
  });
  const screen = new StaffScreen(app);
  const backendDetail = async (id) => (await devserver.api("GET", `/gm/users/${id}`, { token })).body.data;
  after(() => devserver.selectScenario("default"));

  it("searches with the text as typed, characters that matter in a URL too, and shows a player", async () => {
    await screen.openPanel();
    await screen.shot("panel-empty");
    // The other tab holds the staff ticket view; back on "Spieler" the search is there again.
    await (await screen.button("Tickets", "//main/")).click();
    await screen.visible(By.css('main section[aria-label="Tickets"]'), "the ticket view");
    await screen.shot("panel-tickets");
    await (await screen.button("Spieler", "//main/")).click();
    const tricky = "Nacht falke & #1 ?/% ö";
    await screen.search(tricky);
    // The backend reads the same text from the query.
    await waitFor(async () => (await searchesReceived()).includes(tricky), { message: "the search at the backend" });
    assert.equal(await waitFor(() => screen.results(), { message: "the search's end" }), "Enter drücken zum Suchen.");

    await screen.search("demo");
    const hits = await waitFor(async () => Array.isArray(await screen.results()) && screen.results(), { message: "the hits" });
    assert.deepEqual(hits, [{ name: "demo", line: "#1 · demo@quintara.example" }]);
    const detail = await screen.choose("demo");
    const wire = await backendDetail(1);
    assert.equal(detail.line, "#1 · demo@quintara.example");
    assert.deepEqual([detail.mop.online, detail.mop.ban, detail.mop.wallet, detail.mop.premium], ["Online", null, "1.500", "—"]);
    assert.deepEqual([detail.legion.online, detail.legion.wallet], ["Offline", "250"]);
    const classNames = { 1: "Krieger", 2: "Paladin", 7: "Schamane", 8: "Magier", 10: "Mönch", 11: "Druide", 12: "Dämonenjäger" };
    const rows = (list) => list.map((c) => `${c.name}Lvl ${c.level}${classNames[c.class]}`);
    assert.deepEqual(detail.characters, {
      Nebelgrund: rows(wire.characters.mop.nebelgrund),
      Wolkenbrücke: rows(wire.characters.mop.wolkenbruecke),
      Veltharion: rows(wire.characters.legion),
    });
    await screen.shot("panel-player");
  });

  it("bans the MoP account for 24 hours and shows both times; the backend holds the ban", async () => {
    const mop = screen.cardPath("Mists of Pandaria");
    await (await screen.button("Bannen", mop + "/")).click();
    await screen.fill("Grund (Pflicht)", "Bot-Verdacht", mop);
    // Letters in the hours field are not taken for an empty field (a permanent ban).
    await screen.fill("Stunden (leer = permanent)", "2x", mop);
    const refused = await app.exec(`
      const card = document.querySelector('main section[aria-label="Mists of Pandaria"]');
      const field = card.querySelector('input[placeholder="Stunden (leer = permanent)"]');
      const confirm = [...card.querySelectorAll('button')].find((b) => b.textContent === 'Bann bestätigen');
      return { value: field.value, badInput: field.validity.badInput, disabled: confirm.disabled };
    `);
    // The web view reports the letters as an empty value; the form still refuses to confirm.
    assert.deepEqual(refused, { value: "", badInput: true, disabled: true });
    await screen.fill("Stunden (leer = permanent)", "24", mop);
    await (await screen.button("Bann bestätigen", mop + "/")).click();
    const detail = await waitFor(async () => {
      const shown = await screen.detail();
      return shown?.mop.ban && shown;
    }, { timeout: 20_000, message: "the ban on the card" });
    const { ban } = (await backendDetail(1)).status.mop;
    assert.deepEqual([ban.permanent, ban.banreason, ban.bannedby, ban.unbandate - ban.bandate], [false, "Bot-Verdacht", "gamemaster", 24 * 3600]);
    // The times as the page's own clock and zone show the backend's seconds.
    const [from, until] = await app.exec(
      `const f = new Intl.DateTimeFormat('de-DE', { day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit' });
       return arguments[0].map((s) => f.format(new Date(s * 1000)));`,
      [ban.bandate, ban.unbandate],
    );
    assert.match(from, /^\d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d$/);
    assert.deepEqual(detail.mop.ban, ["Temporär gebannt", "Bot-Verdacht", `von gamemaster · ${from} · bis ${until}`, "Entbannen"]);
    await screen.shot("card-banned");
  });

  it("unbans it again", async () => {
    await (await screen.button("Entbannen", screen.cardPath("Mists of Pandaria") + "/")).click();
    await waitFor(async () => (await screen.detail())?.mop.ban === null, { timeout: 20_000, message: "the ban gone" });
    const status = (await backendDetail(1)).status.mop;
    assert.deepEqual([status.banned, status.ban], [false, undefined]);
    await screen.button("Bannen", screen.cardPath("Mists of Pandaria") + "/");
  });

  it("sends a character a mail with items from its dialog", async () => {
    await (await screen.visible(By.xpath('//main//ul[@aria-label="Veltharion"]//button[.//span[normalize-space(.)="Illidaria"]]'), "Illidaria")).click();
    assert.deepEqual(await waitFor(() => screen.dialog(), { message: "the dialog" }), { name: "Illidaria", realm: "Veltharion", tab: "Teleport", result: null });
    await (await screen.button("Mail / Items", '//*[@role="dialog"]/')).click();
    const dialog = '//*[@role="dialog"]';
    await screen.fill("Betreff", " Entschädigung ", dialog);
    await screen.fill("Nachricht", "Danke für deine Geduld.", dialog);
    await screen.fill("Items (optional, z.B. 12345:1 67890:5)", " 12345:1 67890:5 ", dialog);
    await screen.fill("Grund (Pflicht)", "Serverausfall", dialog);
    await screen.shot("dialog-mail");
    await (await screen.button("Senden", dialog + "/")).click();
    assert.deepEqual(await screen.result(), { ok: true, text: "Post mit 6 Items an Illidaria verschickt." });
    const [noted] = (await backendDetail(1)).actions;
    assert.deepEqual(
      [noted.action, noted.realm, noted.character, noted.subject, noted.items, noted.reason, noted.by],
      ["mail", "legion", "Illidaria", "Entschädigung", [{ id: 12345, count: 1 }, { id: 67890, count: 5 }], "Serverausfall", "gamemaster"],
    );
    await screen.shot("dialog-mail-sent");
  });

  it("teleports the character to a quick choice", async () => {
    const dialog = '//*[@role="dialog"]';
    await (await screen.button("Teleport", dialog + "/")).click();
    assert.equal((await screen.dialog()).result, null, "a tab press clears the result");
    await screen.fill("Ziel (z.B. dalaran, org, sw, shatt)", "irgendwo", dialog);
    await (await screen.button("dalaran", dialog + "/")).click();
    await screen.fill("Grund (Pflicht)", "steckt fest", dialog);
    await (await screen.button("Teleportieren", dialog + "/")).click();
    assert.deepEqual(await screen.result(), { ok: true, text: "Illidaria wurde nach dalaran teleportiert." });
    const [noted] = (await backendDetail(1)).actions;
    assert.deepEqual([noted.action, noted.location, noted.reason], ["teleport", "dalaran", "steckt fest"]);
    await screen.shot("dialog-teleport");
    await (await screen.visible(By.css('[role="dialog"] button[aria-label="Schließen"]'), "the close button")).click();
    await waitFor(async () => (await screen.dialog()) === null, { message: "the dialog closed" });
    assert.equal((await screen.detail()).name, "demo");
  });

  it("an action answered with an error page shows its failure text, and the panel keeps working", async () => {
    await devserver.selectScenario("api-not-json-gm-wallet");
    const wallet = `${screen.cardPath("Mists of Pandaria")}//*[@aria-label="Wallet"]`;
    await (await screen.button("Wallet anpassen", wallet + "/")).click();
    await screen.fill("± Betrag", "100", wallet);
    await screen.fill("Grund", "Vote-Bonus", wallet);
    await (await screen.button("Bestätigen", wallet + "/")).click();
    const detail = await waitFor(async () => (await screen.detail())?.error && screen.detail(), { timeout: 20_000, message: "the error" });
    assert.equal(detail.error, "Server nicht erreichbar.");
    assert.equal(detail.mop.wallet, "1.500");
    await screen.shot("action-failed");
    await devserver.selectScenario("default");
    await screen.search("Nachtfalke");
    const other = await screen.choose("Nachtfalke");
    assert.equal(other.error, null);
    assert.deepEqual(other.mop.ban.slice(0, 2), ["Permanent gebannt", "Goldverkauf im Handelschannel"]);
    assert.match(other.mop.ban[2], /^von gamemaster · \d\d\.\d\d\.\d{4}, \d\d:\d\d:\d\d$/);
  });

  it("a detail of the wrong shape shows what it can read", async () => {
    await devserver.selectScenario("api-wrong-shape-gm-user");
    await screen.search("kira");
    await (await screen.visible(By.xpath('//main//ul[@aria-label="Suchergebnisse"]//button[.//span[normalize-space(.)="kira_92"]]'), "the hit")).click();
    const detail = await waitFor(async () => {
      const shown = await screen.detail();
      return shown?.line.startsWith("#6") && shown;
    }, { timeout: 20_000, message: "the odd detail" });
    assert.deepEqual([detail.name, detail.mop.linked, detail.legion.linked, detail.characters], ["", false, false, {}]);
    await screen.shot("detail-wrong-shape");
    await devserver.selectScenario("default");
  });
});

describe("the staff panel, signed in as demo (a player)", () => {
  let token = null;
  const app = useApp({
    label: "staff-player",
    setup: async () => {
      token = await signInFresh("demo");
      await devserver.clearRequests();
    },
  });

  it("offers no staff entry, shows no panel, and sends no staff request", async () => {
    // Once the user record is known, the bar shows the name; the entries are then final.
    await waitFor(
      () => app.exec(`return [...document.querySelectorAll('button[aria-haspopup]')].some((b) => b.textContent.includes('demo'))`),
      { timeout: 20_000, message: "the signed-in user" },
    );
    const entries = await app.exec(`return [...document.querySelectorAll('nav button')].map((b) => b.textContent)`);
    assert.equal(entries.length, 6, JSON.stringify(entries));
    assert.ok(!entries.includes("GM Panel"));
    assert.equal(await app.exec(`return document.body.textContent.includes('GM Panel')`), false);
    assert.equal(await app.exec(`return document.querySelector('main [aria-label="GM Panel"], main input[placeholder="${SEARCH_PLACEHOLDER}"]')`), null);
    assert.deepEqual((await devserver.requests()).filter((r) => r.path.startsWith("/api/gm/")), []);
    // The backend refuses the player's token on the staff endpoints.
    for (const [method, route] of [["GET", "/gm/users?q="], ["GET", "/gm/users/1"], ["POST", "/gm/soap/teleport"]]) {
      assert.equal((await devserver.api(method, route, { token, body: method === "POST" ? {} : undefined })).status, 403, route);
    }
    await app.screenshot("player-no-panel");
  });
});

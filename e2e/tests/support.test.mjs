// The support view in the real app against the devserver's backend, signed in as demo: the ticket list with its
// statuses, a ticket's chat, a message written there, a staff answer that arrives meanwhile, a new ticket, and
// replies of the wrong kind that leave the window working.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { harness } from "../lib/env.mjs";
import { assertClearOfNotice, seedPendingDownload } from "../lib/resumeNotice.mjs";
import { Screen } from "../lib/screen.mjs";
import { signInFresh } from "../lib/signin.mjs";
import { waitFor } from "../lib/wait.mjs";

const STATUS_LABELS = { open: "Offen", in_progress: "In Bearbeitung", closed: "Geschlossen" };

/** A test control of the devserver's support desk. */
async function control(name, body) {
  const res = await fetch(`${harness.devserver}/__backend/support/${name}`, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  assert.equal(res.status, 200, await res.clone().text());
  return res.json();
}

/** The support view as a user sees it, read from the page. */
class SupportScreen extends Screen {
  /** What the list panel shows: {rows: [{subject, preview, badge, time}]} or {notice} or null while loading. */
  list() {
    return this.app.exec(`
      const page = document.querySelector('main[data-view="Support"] section');
      if (!page || page.querySelector('article')) return null;
      const list = page.querySelector('ul[aria-label="Tickets"]');
      if (list) {
        return { rows: [...list.querySelectorAll(':scope > li > button')].map((row) => {
          const texts = row.firstElementChild.children;
          const side = row.lastElementChild.children;
          return { subject: texts[0].textContent, preview: texts[1]?.textContent ?? null, badge: side[0].textContent, time: side[1].textContent };
        }) };
      }
      if (page.querySelector('[role="status"]')) return null;
      const notice = page.querySelector('[role="alert"], .text-center');
      return notice ? { notice: notice.textContent } : null;
    `);
  }

  async rows() {
    return (await waitFor(async () => (await this.list())?.rows, { timeout: 20_000, message: "the ticket rows" }));
  }

  /** The open ticket: {subject, badge, messages: [{author, time, text, own}], footer} or null. */
  ticket() {
    return this.app.exec(`
      const article = document.querySelector('main[data-view="Support"] article');
      if (!article || !article.querySelector('header')) return null;
      return {
        subject: article.querySelector('h3').textContent,
        badge: article.querySelector('header [data-status]').textContent,
        messages: [...article.querySelectorAll('ul[aria-label="Nachrichten"] > li')].map((block) => ({
          author: block.firstElementChild.children[0].textContent,
          time: block.firstElementChild.children[1].textContent,
          text: block.querySelector('p').textContent,
          own: block.dataset.own === 'true',
        })),
        field: !!article.querySelector('input[aria-label="Antwort"]'),
        footer: article.querySelector('footer').textContent,
      };
    `);
  }

  async openTicket(subject) {
    const row = await this.visible(
      By.xpath(`//main//ul[@aria-label="Tickets"]/li/button[.//span[normalize-space(.)="${subject}"]]`),
      `the row ${subject}`,
    );
    await row.click();
    return waitFor(async () => {
      const ticket = await this.ticket();
      return ticket?.subject === subject && ticket;
    }, { timeout: 20_000, message: `the ticket ${subject}` });
  }

  async back() {
    await this.click(By.xpath(`//main//button[normalize-space(.)="Zurück zur Übersicht"]`), "the way back");
    await this.rows();
  }

  async write(text) {
    const field = await this.visible(By.css('main input[aria-label="Antwort"]'), "the reply field");
    await field.sendKeys(text, Key.ENTER);
  }
}

async function ticketsOf(token) {
  const { status, body } = await devserver.api("GET", "/support-chats", { token });
  assert.equal(status, 200);
  return body;
}

describe("the support view, signed in as demo", () => {
  let token = null;
  const app = useApp({
    setup: async () => {
      token = await signInFresh("demo");
    },
  });
  const screen = new SupportScreen(app);
  after(() => devserver.selectScenario("default"));

  it("lists demo's tickets in the backend's order, each with its status badge", async () => {
    await screen.open("Support", "Support");
    const rows = await screen.rows();
    const tickets = await ticketsOf(token);
    assert.deepEqual(rows.map((r) => r.subject), tickets.map((t) => t.subject));
    assert.deepEqual(rows.map((r) => r.badge), tickets.map((t) => STATUS_LABELS[t.status]));
    assert.deepEqual(new Set(rows.map((r) => r.badge)), new Set(Object.values(STATUS_LABELS)), "every status shows");
    assert.deepEqual(rows.map((r) => r.preview), tickets.map((t) => t.last_message?.message ?? null));
    for (const row of rows) assert.match(row.time, /^\d\d\.\d\d\., \d\d:\d\d$/, row.subject);
    const title = await app.exec(`return document.querySelector('main h2')?.textContent`);
    assert.equal(title, "Meine Support-Tickets");
    await screen.shot("support-list");
  });

  it("opens a ticket's chat; a message written there shows as demo's own, and the backend has it", async () => {
    const opened = await screen.openTicket("Client startet nicht");
    const { body: detail } = await devserver.api("GET", "/support-chats/301", { token });
    assert.deepEqual(opened.messages.map((m) => m.text), detail.messages.map((m) => m.message));
    assert.deepEqual(opened.messages.map((m) => m.own), detail.messages.map((m) => m.user_id === 1));
    assert.deepEqual(opened.messages.map((m) => m.author), detail.messages.map((m) => m.user.name));
    assert.equal(opened.badge, "In Bearbeitung");
    assert.equal(opened.field, true);
    await screen.shot("support-ticket");

    await screen.write("  Die Datei war weg, jetzt geht es.  ");
    const after = await waitFor(async () => {
      const ticket = await screen.ticket();
      return ticket?.messages.length === opened.messages.length + 1 && ticket;
    }, { timeout: 20_000, message: "the written message in the chat" });
    assert.deepEqual(after.messages.at(-1), {
      author: "demo",
      time: after.messages.at(-1).time,
      text: "  Die Datei war weg, jetzt geht es.  ",
      own: true,
    });
    const value = await app.exec(`return document.querySelector('main input[aria-label="Antwort"]').value`);
    assert.equal(value, "");
    const stored = (await devserver.api("GET", "/support-chats/301", { token })).body.messages.at(-1);
    assert.deepEqual([stored.user_id, stored.message], [1, "  Die Datei war weg, jetzt geht es.  "]);
    await screen.shot("support-ticket-written");
  });

  it("a staff answer added meanwhile shows once the ticket is loaded again, and in the list", async () => {
    const before = await screen.ticket();
    await control("answer", { chat_id: 301, user: "helfer", message: "Super, dann schließe ich das Ticket." });
    // The open chat is not polled: the answer waits for the next load.
    assert.equal((await screen.ticket()).messages.length, before.messages.length);
    await screen.back();
    const again = await screen.openTicket("Client startet nicht");
    assert.deepEqual(again.messages.at(-1), {
      author: "helfer",
      time: again.messages.at(-1).time,
      text: "Super, dann schließe ich das Ticket.",
      own: false,
    });
    // Shown again, the view loads the list at once, with the answer as the ticket's last message.
    await screen.open("Startseite", "Spiele");
    await screen.open("Support", "Support");
    const rows = await screen.rows();
    assert.deepEqual([rows[0].subject, rows[0].preview], ["Client startet nicht", "Super, dann schließe ich das Ticket."]);
  });

  it("a closed ticket shows its notice and no way to write", async () => {
    const closed = await screen.openTicket("Vote-Belohnung fehlt");
    assert.deepEqual([closed.badge, closed.field, closed.footer], ["Geschlossen", false, "Dieses Ticket ist geschlossen."]);
    await screen.shot("support-ticket-closed");
    await screen.back();
  });

  it("a new ticket opens in its chat and heads the list", async () => {
    await (await screen.visible(By.xpath(`//main//button[normalize-space(.)="Neues Ticket"]`), "the new-ticket button")).click();
    const field = await screen.visible(By.css('main input[aria-label="Betreff"]'), "the subject field");
    await screen.shot("support-new-ticket-form");
    await field.sendKeys("  Passwort vergessen ", Key.ENTER);
    const opened = await waitFor(async () => {
      const ticket = await screen.ticket();
      return ticket?.subject === "Passwort vergessen" && ticket;
    }, { timeout: 20_000, message: "the new ticket's chat" });
    assert.deepEqual([opened.badge, opened.messages, opened.field], ["Offen", [], true]);
    const [first] = await ticketsOf(token);
    assert.deepEqual([first.subject, first.status], ["Passwort vergessen", "open"]);
    await screen.back();
    assert.equal((await screen.rows())[0].subject, "Passwort vergessen");
  });

  it("a ticket reply that is no ticket leaves the list on screen, and the window keeps working", async () => {
    await devserver.selectScenario("api-wrong-shape-support-detail");
    const detailsBefore = (await devserver.requests()).filter((r) => r.path === "/api/support-chats/302").length;
    await (await screen.visible(
      By.xpath(`//main//ul[@aria-label="Tickets"]/li/button[.//span[normalize-space(.)="Vote-Belohnung fehlt"]]`),
      "the row",
    )).click();
    await waitFor(async () => (await devserver.requests()).filter((r) => r.path === "/api/support-chats/302").length > detailsBefore, {
      message: "the detail request",
    });
    // The list stays; nothing was opened.
    const rows = await screen.rows();
    assert.ok(rows.some((r) => r.subject === "Vote-Belohnung fehlt"));
    assert.equal(await screen.ticket(), null);
    await screen.shot("support-wrong-detail");
    await devserver.selectScenario("default");
    const opened = await screen.openTicket("Vote-Belohnung fehlt");
    assert.equal(opened.badge, "Geschlossen");
    await screen.back();
  });

  it("a list answered with an error page shows its failure text in place of the list", async () => {
    await devserver.selectScenario("api-not-json-support-list");
    await screen.open("Startseite", "Spiele");
    await screen.open("Support", "Support");
    const shown = await waitFor(async () => (await screen.list())?.notice, { timeout: 20_000, message: "the failure text" });
    assert.equal(shown, "Tickets konnten nicht geladen werden.");
    await screen.shot("support-list-failed");
    // The new-ticket form and the navigation still work.
    await (await screen.visible(By.xpath(`//main//button[normalize-space(.)="Neues Ticket"]`), "the new-ticket button")).click();
    await screen.visible(By.css('main input[aria-label="Betreff"]'), "the subject field");
    await devserver.selectScenario("default");
    await screen.open("Startseite", "Spiele");
    await screen.open("Support", "Support");
    assert.ok((await screen.rows()).length > 0);
  });
});

describe("the support view with a ticket list of the wrong shape", () => {
  const app = useApp({
    label: "support-wrong-shape",
    setup: async () => {
      await signInFresh("demo");
      await devserver.selectScenario("api-wrong-shape-support-list");
    },
  });
  const screen = new SupportScreen(app);
  after(() => devserver.selectScenario("default"));

  it("shows the entries it can read and drops the rest", async () => {
    await screen.open("Support", "Support");
    const rows = await screen.rows();
    assert.deepEqual(rows, [{ subject: "", preview: null, badge: "Offen", time: "" }]);
    await screen.shot("support-wrong-list");
  });
});

describe("the support view while a download waits to be resumed", () => {
  let token = null;
  const app = useApp({
    label: "support-resume-notice",
    setup: async ({ env }) => {
      token = await signInFresh("demo");
      await seedPendingDownload(env);
    },
  });
  const screen = new SupportScreen(app);

  it("keeps the ticket's reply field and send button clear of the notice, and the button sends", async () => {
    await screen.open("Support", "Support");
    await screen.openTicket("Client startet nicht");
    const reply = ['main article footer input[aria-label="Antwort"]', 'main article footer button[aria-label="Senden"]', "main article footer"];
    await assertClearOfNotice(app, reply);
    await screen.shot("support-ticket-resume-notice");
    const field = await screen.visible(By.css(reply[0]), "the reply field");
    await field.sendKeys("Mit dem Hinweis unten rechts");
    await screen.click(By.css(reply[1]), "the send button");
    await waitFor(async () => (await screen.ticket())?.messages.at(-1)?.text === "Mit dem Hinweis unten rechts", {
      timeout: 20_000,
      message: "the message sent with the button",
    });
    const { body } = await devserver.api("GET", "/support-chats/301", { token });
    assert.equal(body.messages.at(-1).message, "Mit dem Hinweis unten rechts");
  });
});

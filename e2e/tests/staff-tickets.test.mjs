// The staff ticket view in the real app against the devserver's backend, signed in as gamemaster: the "Tickets"
// tab of the staff panel with its counters over every ticket, the status filter, the list newest change first,
// a ticket assigned to the signed-in staff member and closed, an answer written in the chat, and replies that
// fail, each checked against the backend's own state.
import assert from "node:assert/strict";
import { after, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { Screen, xpathText } from "../lib/screen.mjs";
import { assertClearOfNotice, seedPendingDownload } from "../lib/resumeNotice.mjs";
import { signInFresh } from "../lib/signin.mjs";
import { waitFor } from "../lib/wait.mjs";

const STATUS_LABELS = { open: "Offen", in_progress: "In Bearbeitung", closed: "Geschlossen" };
const GAMEMASTER_ID = 2;

/** The staff ticket view as a staff member sees it, read from the page. */
class StaffTicketsScreen extends Screen {
  /** "GM Panel" from the title bar, then its "Tickets" tab, until the view has drawn its counters. */
  async openTab() {
    await this.open("GM Panel", "GM Panel");
    await this.chooseTab("Tickets");
    await waitFor(() => this.app.exec(`return !!document.querySelector('main dl[aria-label="Ticketzahlen"]')`), {
      timeout: 20_000,
      message: "the ticket counters",
    });
  }

  chooseTab(label) {
    return this.click(
      By.xpath(`//main//*[(self::button or @role="tab") and normalize-space(.)=${xpathText(label)}]`),
      `the tab ${label}`,
    );
  }

  /**
   * What the view shows: {counters: {label: value}, filter (the chosen label), list: {rows} | {notice} | null
   * while loading, detail: "hint" | "loading" | {subject, badge, owner, messages, buttons, field}}; null when the
   * view is not there.
   */
  state() {
    return this.app.exec(`
      const counters = document.querySelector('main dl[aria-label="Ticketzahlen"]');
      if (!counters) return null;
      const view = counters.closest('section');
      const filters = view.querySelector('[role="group"][aria-label="Filter"]');
      const panel = filters.nextElementSibling;
      let list = null;
      const rows = panel.querySelector('ul[aria-label="Tickets"]');
      if (rows) {
        list = { rows: [...rows.querySelectorAll(':scope > li > button')].map((row) => {
          const [texts, side] = row.children;
          return {
            id: Number(row.dataset.ticket),
            subject: texts.children[0].textContent,
            people: texts.children[1].textContent,
            badge: side.children[0].textContent,
            time: side.children[1].textContent,
            current: row.getAttribute('aria-current') === 'true',
          };
        }) };
      } else if (!panel.querySelector('[role="status"]')) {
        list = { notice: panel.textContent };
      }
      const aside = view.querySelector('aside[aria-label="Ticket"]');
      let detail = 'hint';
      if (aside.querySelector('[role="status"]')) detail = 'loading';
      else if (aside.querySelector('header')) {
        const header = aside.querySelector('header');
        detail = {
          subject: header.querySelector('h3').textContent,
          badge: header.querySelector('[data-status]').textContent,
          owner: header.querySelector('p').textContent,
          messages: [...aside.querySelectorAll('ul[aria-label="Nachrichten"] > li')].map((block) => ({
            author: block.firstElementChild.children[0].textContent,
            text: block.querySelector('p').textContent,
          })),
          buttons: [...aside.querySelectorAll('footer button')].map((b) => ({ text: b.textContent || b.getAttribute('aria-label'), disabled: b.disabled })),
          field: !!aside.querySelector('input[aria-label="Antwort"]'),
        };
      }
      return {
        counters: Object.fromEntries([...counters.querySelectorAll('dt')].map((dt) => [dt.textContent, dt.nextElementSibling.textContent])),
        filter: filters.querySelector('button[aria-pressed="true"]').textContent,
        list,
        detail,
      };
    `);
  }

  /** Waits until the view's state passes `test`; resolves with that state. */
  until(test, message) {
    return waitFor(async () => {
      const state = await this.state();
      return state && test(state) ? state : null;
    }, { timeout: 20_000, message });
  }

  rows() {
    return this.until((s) => s.list?.rows, "the ticket rows").then((s) => s.list.rows);
  }

  async chooseFilter(label) {
    const buttons = By.xpath(`//main//*[@role="group" and @aria-label="Filter"]/button[normalize-space(.)=${xpathText(label)}]`);
    await this.click(buttons, `the filter ${label}`);
    return this.until((s) => s.filter === label, `the filter ${label} chosen`);
  }

  async openTicket(subject) {
    await this.click(
      By.xpath(`//main//ul[@aria-label="Tickets"]/li/button[./span/span[1][normalize-space(.)=${xpathText(subject)}]]`),
      `the row ${subject}`,
    );
    return (await this.until((s) => s.detail?.subject === subject, `the ticket ${subject}`)).detail;
  }

  action(label) {
    return this.click(By.xpath(`//main//aside//footer//button[normalize-space(.)=${xpathText(label)}]`), `the button ${label}`);
  }

  /** A screenshot once the colour changes have ended and the page has drawn its latest state. */
  async shot(name) {
    await waitFor(
      () => this.app.exec(`return document.getAnimations().every((a) => a.effect?.getTiming().iterations === Infinity)`),
      { message: "the transitions to end" },
    );
    return super.shot(name);
  }
}

/** The backend's tickets as a staff token sees them. */
async function ticketsOf(token) {
  const { status, body } = await devserver.api("GET", "/support-chats", { token });
  assert.equal(status, 200);
  return body;
}

async function ticketOf(token, id) {
  const { status, body } = await devserver.api("GET", `/support-chats/${id}`, { token });
  assert.equal(status, 200);
  return body;
}

/** The backend's tickets newest change first, equal times in the order sent. */
const newestFirst = (tickets) =>
  tickets.map((t, i) => [t, i]).sort(([a, i], [b, j]) => Date.parse(b.updated_at) - Date.parse(a.updated_at) || i - j).map(([t]) => t);

const countersOf = (tickets) => ({
  Offen: String(tickets.filter((t) => t.status === "open").length),
  "In Bearbeitung": String(tickets.filter((t) => t.status === "in_progress").length),
  Gesamt: String(tickets.length),
});

describe("the staff ticket view, signed in as gamemaster", () => {
  let token = null;
  const app = useApp({
    setup: async () => {
      token = await signInFresh("gamemaster");
    },
  });
  const screen = new StaffTicketsScreen(app);
  after(() => devserver.selectScenario("default"));

  it("counts every ticket and lists them newest change first, with owner, assignment, badge and time", async () => {
    await screen.openTab();
    const rows = await screen.rows();
    const tickets = await ticketsOf(token);
    const state = await screen.state();
    assert.deepEqual(state.counters, countersOf(tickets));
    assert.equal(state.counters.Gesamt, "6");
    assert.equal(state.filter, "Alle");
    assert.equal(state.detail, "hint");
    const expected = newestFirst(tickets);
    assert.deepEqual(rows.map((r) => r.id), expected.map((t) => t.id));
    assert.deepEqual(rows.map((r) => r.badge), expected.map((t) => STATUS_LABELS[t.status]));
    assert.deepEqual(
      rows.map((r) => r.people),
      expected.map((t) => `${t.user.name} · ${t.supporter?.name ? `zugewiesen: ${t.supporter.name}` : "niemand zugewiesen"}`),
    );
    for (const row of rows) assert.match(row.time, /^\d\d\.\d\d\., \d\d:\d\d$/, row.subject);
    await screen.shot("tickets-all");
  });

  it("filters by status without asking the backend, the counters unchanged", async () => {
    const tickets = await ticketsOf(token);
    await devserver.clearRequests();
    for (const [label, status] of [["Offen", "open"], ["In Bearbeitung", "in_progress"], ["Geschlossen", "closed"]]) {
      const state = await screen.chooseFilter(label);
      assert.deepEqual(state.list.rows.map((r) => r.id), newestFirst(tickets.filter((t) => t.status === status)).map((t) => t.id), label);
      assert.deepEqual(state.counters, countersOf(tickets), label);
      if (label === "Offen") await screen.shot("tickets-filter-open");
    }
    const asked = (await devserver.requests()).filter((r) => r.path.startsWith("/api/support-chats/"));
    assert.deepEqual(asked, [], "a filter sends nothing");
    await screen.chooseFilter("Alle");
  });

  it("assigns an open ticket to gamemaster and closes it; a filtered row leaves, the open ticket stays", async () => {
    const subject = "Wie lange läuft Premium nach dem Kauf?";
    await screen.chooseFilter("Offen");
    const opened = await screen.openTicket(subject);
    assert.equal(opened.badge, "Offen");
    assert.equal(opened.owner, "von demo");
    assert.equal(opened.field, true);
    assert.deepEqual(opened.buttons.map((b) => b.text), ["Mir zuweisen", "Schließen", "Senden"]);
    const { id } = (await ticketsOf(token)).find((t) => t.subject === subject);
    assert.equal((await ticketOf(token, id)).supporter, undefined);
    await screen.shot("tickets-open-ticket");

    await screen.action("Mir zuweisen");
    const assigned = await screen.until((s) => s.detail?.badge === "In Bearbeitung", "the ticket in progress");
    const stored = await ticketOf(token, id);
    assert.deepEqual([stored.status, stored.supporter?.name], ["in_progress", "gamemaster"]);
    // Under "Offen" the row has left; the detail stays open.
    assert.ok(!assigned.list.rows.some((r) => r.id === id), "the row left the filter Offen");
    assert.deepEqual(assigned.counters, countersOf(await ticketsOf(token)));
    await screen.chooseFilter("Alle");
    const row = (await screen.rows()).find((r) => r.id === id);
    assert.deepEqual([row.people, row.current], ["demo · zugewiesen: gamemaster", true]);
    assert.equal((await screen.rows())[0].id, id, "the change moved it to the top");

    await screen.chooseFilter("In Bearbeitung");
    await screen.action("Schließen");
    const closed = await screen.until((s) => s.detail?.badge === "Geschlossen", "the ticket closed");
    assert.equal((await ticketOf(token, id)).status, "closed");
    assert.ok(!closed.list.rows.some((r) => r.id === id), "the row left the filter In Bearbeitung");
    assert.deepEqual(closed.detail.buttons, [
      { text: "Mir zuweisen", disabled: false },
      { text: "Schließen", disabled: false },
    ]);
    assert.equal(closed.detail.field, false);
    assert.deepEqual(closed.counters, countersOf(await ticketsOf(token)));
    await screen.shot("tickets-closed-ticket");
    await screen.chooseFilter("Alle");
  });

  it("writes a staff answer in a ticket's chat, which the backend stores as gamemaster's", async () => {
    const before = await screen.openTicket("Client startet nicht");
    const answer = "  Bitte prüf den Virenscanner, ich schaue mit.  ";
    const field = await screen.visible(By.css('main aside input[aria-label="Antwort"]'), "the reply field");
    await field.sendKeys(answer, Key.ENTER);
    const after = await screen.until(
      (s) => s.detail?.messages?.length === before.messages.length + 1,
      "the answer in the chat",
    );
    assert.deepEqual(after.detail.messages.at(-1), { author: "gamemaster", text: answer });
    assert.equal(await app.exec(`return document.querySelector('main aside input[aria-label="Antwort"]').value`), "");
    const last = (await ticketOf(token, 301)).messages.at(-1);
    assert.deepEqual([last.user_id, last.message], [GAMEMASTER_ID, answer]);
    assert.equal((await screen.rows())[0].id, 301, "the answer moved the ticket to the top");
    await screen.shot("tickets-answered");
  });

  it("an assignment whose connection drops changes nothing, and the buttons answer again", async () => {
    const before = await ticketOf(token, 303);
    await screen.openTicket("Gildenbank zeigt falsche Gegenstände");
    await devserver.selectScenario("api-drop-support-assign");
    await devserver.clearRequests();
    await screen.action("Mir zuweisen");
    await waitFor(async () => (await devserver.requests()).some((r) => r.path === "/api/support-chats/303/assign"), {
      message: "the assignment request",
    });
    const state = await screen.until(
      (s) => s.detail?.buttons?.every((b) => b.text === "Senden" || !b.disabled),
      "the buttons enabled again",
    );
    assert.deepEqual([state.detail.subject, state.detail.badge], ["Gildenbank zeigt falsche Gegenstände", "Offen"]);
    const after = await ticketOf(token, 303);
    assert.deepEqual([after.status, after.supporter], [before.status, before.supporter]);
    await devserver.selectScenario("default");
  });

  it("a list answered with an error page shows its failure text; chosen anew, the tab starts afresh", async () => {
    await devserver.selectScenario("api-not-json-support-list");
    await screen.chooseTab("Spieler");
    await screen.chooseTab("Tickets");
    const failed = await screen.until((s) => s.list?.notice, "the failure text");
    assert.equal(failed.list.notice, "Tickets konnten nicht geladen werden.");
    assert.deepEqual(failed.counters, { Offen: "0", "In Bearbeitung": "0", Gesamt: "0" });
    assert.equal(failed.detail, "hint");
    assert.equal(failed.filter, "Alle");
    await screen.shot("tickets-list-failed");
    await devserver.selectScenario("default");
    await screen.chooseTab("Spieler");
    await screen.chooseTab("Tickets");
    const rows = await screen.rows();
    assert.equal(rows.length, (await ticketsOf(token)).length);
  });
});

describe("the staff ticket view while a download waits to be resumed", () => {
  let token = null;
  const app = useApp({
    label: "staff-tickets-resume-notice",
    setup: async ({ env }) => {
      token = await signInFresh("gamemaster");
      await seedPendingDownload(env);
    },
  });
  const screen = new StaffTicketsScreen(app);

  it("keeps the ticket's buttons, reply field and send button clear of the notice, and the button sends", async () => {
    await screen.openTab();
    await screen.openTicket("Client startet nicht");
    const reply = ['main aside footer input[aria-label="Antwort"]', 'main aside footer button[aria-label="Senden"]', "main aside footer"];
    await assertClearOfNotice(app, reply);
    await screen.shot("tickets-resume-notice");
    const field = await screen.visible(By.css(reply[0]), "the reply field");
    await field.sendKeys("Antwort am Hinweis vorbei");
    await screen.click(By.css(reply[1]), "the send button");
    await screen.until((s) => s.detail?.messages?.at(-1)?.text === "Antwort am Hinweis vorbei", "the answer sent with the button");
    assert.equal((await ticketOf(token, 301)).messages.at(-1).message, "Antwort am Hinweis vorbei");
  });
});

// The support-ticket stand-in: the fields the ticket views and the notifier read, the sample's states, the
// actions and who may take them, the faults aimed at its six endpoints, and the two test controls.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { useBackendServer } from "./helpers.mjs";

const { request, scenario, tokenFor } = useBackendServer();

const tokens = {};
beforeEach(async () => {
  await scenario("default");
  await request("POST", "/__backend/reset");
  for (const user of ["demo", "helfer", "admin", "kira_92"]) tokens[user] = await tokenFor(user);
});

const list = async (user = "demo") => (await request("GET", "/api/support-chats", { token: tokens[user] })).json;
const detail = async (id, user = "demo") => request("GET", `/api/support-chats/${id}`, { token: tokens[user] });
const isTime = (value) => typeof value === "string" && !Number.isNaN(Date.parse(value));
const STAFF_IDS = [2, 3, 4];

describe("the ticket list", () => {
  it("gives every field the list views and the notifier read", async () => {
    const chats = await list();
    assert.ok(chats.length > 0);
    for (const chat of chats) {
      assert.equal(typeof chat.id, "number");
      assert.equal(typeof chat.subject, "string");
      assert.ok(["open", "in_progress", "closed"].includes(chat.status), chat.status);
      assert.ok(isTime(chat.updated_at), chat.updated_at);
      assert.equal(typeof chat.user.name, "string");
      if ("supporter" in chat) assert.equal(typeof chat.supporter.name, "string");
      if (chat.last_message !== null) {
        assert.deepEqual(Object.keys(chat.last_message).sort(), ["id", "message", "user_id"]);
        assert.deepEqual([typeof chat.last_message.id, typeof chat.last_message.user_id], ["number", "number"]);
      }
    }
  });

  it("holds demo's tickets in every status, each with a staff answer, and one without messages", async () => {
    const chats = await list();
    assert.ok(chats.every((chat) => chat.user.name === "demo"), "a player sees only their own tickets");
    const withMessages = chats.filter((chat) => chat.last_message !== null);
    for (const status of ["open", "in_progress", "closed"]) {
      const answered = [];
      for (const chat of withMessages.filter((c) => c.status === status)) {
        const { json } = await detail(chat.id);
        if (json.messages.some((m) => STAFF_IDS.includes(m.user_id))) answered.push(chat.id);
      }
      assert.ok(answered.length > 0, `a ${status} ticket with a staff answer`);
    }
    assert.ok(chats.some((chat) => chat.last_message === null), "a ticket without messages");
    assert.ok(chats.some((chat) => !("supporter" in chat)) && chats.some((chat) => chat.supporter), "assigned and not");
  });

  it("puts the ticket changed last first", async () => {
    const times = (await list("admin")).map((chat) => Date.parse(chat.updated_at));
    assert.deepEqual(times, [...times].sort((a, b) => b - a));
  });

  it("shows staff every ticket and a player none of another's", async () => {
    assert.ok((await list("admin")).some((chat) => chat.user.name !== "demo"));
    assert.deepEqual(await list("kira_92"), (await list("admin")).filter((chat) => chat.user.name === "kira_92"));
    assert.equal((await detail(303)).status, 404);
    assert.equal((await detail(303, "helfer")).status, 200);
  });
});

describe("one ticket", () => {
  it("gives the messages in order with every field the chat reads", async () => {
    const { status, json } = await detail(301);
    assert.equal(status, 200);
    assert.deepEqual([json.id, json.subject, json.status, json.user.name], [301, "Client startet nicht", "in_progress", "demo"]);
    for (const message of json.messages) {
      assert.deepEqual([typeof message.id, typeof message.user_id, typeof message.message], ["number", "number", "string"]);
      assert.deepEqual([typeof message.user.name, typeof message.user.is_admin], ["string", "boolean"]);
      assert.ok(isTime(message.created_at));
    }
    const times = json.messages.map((m) => Date.parse(m.created_at));
    assert.deepEqual(times, [...times].sort((a, b) => a - b));
    assert.ok(json.messages.some((m) => m.message.includes("\n")), "a message with a line break");
  });

  it("marks an admin's answer as the admin's", async () => {
    const chats = await list();
    const answers = [];
    for (const chat of chats) answers.push(...(await detail(chat.id)).json.messages);
    assert.ok(answers.some((m) => m.user.is_admin === true) && answers.some((m) => m.user.is_admin === false));
  });
});

describe("the actions", () => {
  it("opens a ticket with the subject trimmed, answering the record the page opens by its id", async () => {
    const created = await request("POST", "/api/support-chats", { token: tokens.demo, body: { subject: "  Neu  " } });
    assert.equal(created.status, 201);
    assert.deepEqual([typeof created.json.id, created.json.subject, created.json.status, created.json.last_message], [
      "number",
      "Neu",
      "open",
      null,
    ]);
    assert.equal((await list())[0].id, created.json.id);
    assert.deepEqual((await detail(created.json.id)).json.messages, []);
  });

  const refused = [
    ["a blank subject", "POST", "/api/support-chats", "demo", { subject: "   " }, 422],
    ["a subject that is not a text", "POST", "/api/support-chats", "demo", { subject: 5 }, 422],
    ["a blank message", "POST", "/api/support-chats/301/messages", "demo", { message: " " }, 422],
    ["a message to another's ticket", "POST", "/api/support-chats/303/messages", "demo", { message: "x" }, 404],
    ["a message to no ticket", "POST", "/api/support-chats/999/messages", "demo", { message: "x" }, 404],
    ["a player taking a ticket over", "POST", "/api/support-chats/301/assign", "demo", undefined, 403],
    ["an unknown status", "PATCH", "/api/support-chats/301/status", "demo", { status: "erledigt" }, 422],
    ["a status for another's ticket", "PATCH", "/api/support-chats/303/status", "demo", { status: "closed" }, 404],
  ];
  for (const [name, method, path, user, body, status] of refused) {
    it(`refuses ${name} with ${status}`, async () => {
      const before = await list("admin");
      const res = await request(method, path, { token: tokens[user], body });
      assert.equal(res.status, status);
      assert.equal(typeof res.json.message, "string");
      assert.deepEqual(await list("admin"), before, "nothing changed");
    });
  }

  it("a message becomes the last message and moves the ticket to the top; a player's message reopens a closed ticket", async () => {
    const sent = await request("POST", "/api/support-chats/302/messages", { token: tokens.demo, body: { message: "  Doch nicht.  " } });
    assert.equal(sent.status, 201);
    const [first] = await list();
    assert.deepEqual([first.id, first.status, first.last_message.message, first.last_message.user_id], [302, "open", "  Doch nicht.  ", 1]);
  });

  it("staff answering a closed ticket leave it closed", async () => {
    await request("POST", "/api/support-chats/302/messages", { token: tokens.helfer, body: { message: "Noch etwas?" } });
    assert.equal((await detail(302)).json.status, "closed");
  });

  it("a supporter taking a ticket over becomes its supporter and sets it in progress", async () => {
    assert.deepEqual((await request("POST", "/api/support-chats/305/assign", { token: tokens.helfer })).json, { ok: true });
    const chat = (await list()).find((c) => c.id === 305);
    assert.deepEqual([chat.status, chat.supporter.name], ["in_progress", "helfer"]);
  });

  it("a status change is kept", async () => {
    await request("PATCH", "/api/support-chats/301/status", { token: tokens.admin, body: { status: "closed" } });
    assert.equal((await detail(301)).json.status, "closed");
  });
});

describe("faults aimed at the ticket endpoints", () => {
  const targets = [
    ["support-list", "GET", "/api/support-chats", undefined],
    ["support-detail", "GET", "/api/support-chats/301", undefined],
    ["support-create", "POST", "/api/support-chats", { subject: "verloren" }],
    ["support-message", "POST", "/api/support-chats/301/messages", { message: "verloren" }],
    ["support-assign", "POST", "/api/support-chats/305/assign", undefined],
    ["support-status", "PATCH", "/api/support-chats/301/status", { status: "closed" }],
  ];

  for (const [target, method, path, body] of targets) {
    it(`${target}: every kind hits it and the endpoint stores nothing`, async () => {
      const before = await list("admin");
      for (const kind of ["hang", "drop", "not-json", "error-500", "wrong-shape"]) {
        assert.equal((await scenario(`api-${kind}-${target}`)).status, 200, kind);
        const res = await request(method, path, { token: tokens.helfer, body, timeout: 300 });
        const expected = { hang: "no answer", drop: "error", "not-json": 502, "error-500": 500, "wrong-shape": 200 }[kind];
        assert.equal(res.status, expected, `${target} ${kind}`);
        // The other ticket endpoints keep answering.
        if (target !== "support-list") assert.equal((await request("GET", "/api/support-chats", { token: tokens.demo })).status, 200);
      }
      await scenario("default");
      assert.deepEqual(await list("admin"), before);
    });
  }

  it("the wrong list is a list whose entries lack ids or have fields of the wrong type", async () => {
    await scenario("api-wrong-shape-support-list");
    const { json } = await request("GET", "/api/support-chats", { token: tokens.demo });
    assert.ok(Array.isArray(json));
    assert.ok(json.some((entry) => entry === null || typeof entry !== "object"), "an entry that is no record");
    assert.ok(json.some((entry) => entry && typeof entry === "object" && !("id" in entry)), "an entry without id");
    assert.ok(json.some((entry) => entry && typeof entry.id === "number" && Number.isNaN(Date.parse(entry.updated_at))), "a date that does not parse");
  });

  it("the wrong detail is no ticket: no id, messages that are not a list", async () => {
    await scenario("api-wrong-shape-support-detail");
    const { json } = await detail(301);
    assert.equal(json.id, undefined);
    assert.ok(!Array.isArray(json.messages));
  });
});

describe("the test controls", () => {
  const answer = (body) => request("POST", "/__backend/support/answer", { body });
  const ticket = (body) => request("POST", "/__backend/support/ticket", { body });

  it("a staff answer becomes the ticket's last message at once, from that staff member", async () => {
    const res = await answer({ chat_id: 301, user: "helfer", message: "Läuft es jetzt?" });
    assert.equal(res.status, 200);
    assert.equal(res.json.messages.at(-1).message, "Läuft es jetzt?");
    const [first] = await list();
    assert.deepEqual([first.id, first.last_message.user_id, first.last_message.message], [301, 4, "Läuft es jetzt?"]);
    const { json } = await detail(301);
    assert.deepEqual(json.messages.at(-1).user, { name: "helfer", is_admin: false });
    assert.equal(json.status, "in_progress");
  });

  it("a new ticket from a user, with its first message, or without one", async () => {
    const withMessage = await ticket({ user: "demo", subject: "Absturz beim Login", message: "Der Client stürzt ab." });
    assert.equal(withMessage.status, 200);
    const [first] = await list();
    assert.deepEqual([first.id, first.subject, first.status, first.last_message.message], [withMessage.json.id, "Absturz beim Login", "open", "Der Client stürzt ab."]);
    const bare = await ticket({ user: "kira_92", subject: "Frage" });
    assert.deepEqual((await detail(bare.json.id, "kira_92")).json.messages, []);
    assert.ok(!(await list()).some((chat) => chat.id === bare.json.id), "demo does not see kira_92's ticket");
  });

  const refused = [
    ["an answer that is not JSON", "/__backend/support/answer", "{", 400],
    ["an answer without a message", "/__backend/support/answer", { chat_id: 301, user: "helfer" }, 400],
    ["an answer of blanks", "/__backend/support/answer", { chat_id: 301, user: "helfer", message: "  " }, 400],
    ["an answer to no ticket", "/__backend/support/answer", { chat_id: 999, user: "helfer", message: "x" }, 404],
    ["an answer from no user", "/__backend/support/answer", { chat_id: 301, user: "niemand", message: "x" }, 404],
    ["an answer from a player", "/__backend/support/answer", { chat_id: 301, user: "kira_92", message: "x" }, 400],
    ["a ticket that is not JSON", "/__backend/support/ticket", "nein", 400],
    ["a ticket without a subject", "/__backend/support/ticket", { user: "demo", message: "x" }, 400],
    ["a ticket from no user", "/__backend/support/ticket", { user: "niemand", subject: "x" }, 404],
  ];
  for (const [name, path, body, status] of refused) {
    it(`refuses ${name} with ${status}, changing nothing`, async () => {
      const before = await list("admin");
      const res = await request("POST", path, { body });
      assert.equal(res.status, status);
      assert.equal(typeof res.json.error, "string");
      assert.deepEqual(await list("admin"), before);
    });
  }

  it("the sample comes back with a reset", async () => {
    const before = await list("admin");
    await answer({ chat_id: 301, user: "admin", message: "x" });
    await ticket({ user: "demo", subject: "y" });
    await request("POST", "/__backend/reset");
    tokens.admin = await tokenFor("admin");
    assert.deepEqual(await list("admin"), before);
  });
});

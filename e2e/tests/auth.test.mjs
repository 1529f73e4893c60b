// Sign-in, staying signed in across restarts, sign-out and registration, in the real app against the devserver's
// community backend, with the token in the run's real keyring.
import assert from "node:assert/strict";
import { randomBytes } from "node:crypto";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { App } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { harness } from "../lib/env.mjs";
import { clearToken, filesHolding, lookupToken, searchItems } from "../lib/keyring.mjs";
import { waitFor } from "../lib/wait.mjs";

const LOGIN_TITLE = "Anmelden";
const REGISTER_TITLE = "Registrieren";

function xpathText(text) {
  return text.includes('"') ? `'${text}'` : `"${text}"`;
}

async function backend(route, body) {
  const res = await fetch(devserver.origin + route, {
    method: "POST",
    headers: { "content-type": "application/json" },
    body: JSON.stringify(body ?? {}),
  });
  if (!res.ok) throw new Error(`devserver ${route}: ${res.status}`);
}

/** GET /api/me with `token`, straight from the test: does the backend take the token? */
async function meWith(token) {
  const res = await fetch(`${devserver.origin}/api/me`, {
    headers: { accept: "application/json", authorization: `Bearer ${token}` },
  });
  return { status: res.status, body: await res.json().catch(() => null) };
}

/** The page as a user sees it: fields by their labels, buttons by their texts. */
class Screen {
  constructor(app) {
    this.app = app;
  }
  get driver() {
    return this.app.driver;
  }

  async waitFor(locator, message, timeout = 20_000) {
    return waitFor(
      async () => {
        const found = await this.driver.findElements(locator);
        for (const element of found) if (await element.isDisplayed()) return element;
        return null;
      },
      { timeout, message },
    );
  }

  heading(text) {
    return this.waitFor(By.xpath(`//h1[normalize-space(.)=${xpathText(text)}]`), `the heading "${text}"`);
  }

  field(label) {
    return this.waitFor(
      By.xpath(`//input[@id=//label[normalize-space(.)=${xpathText(label)}]/@for]`),
      `the field "${label}"`,
    );
  }

  button(text) {
    return this.waitFor(By.xpath(`//button[normalize-space(.)=${xpathText(text)}]`), `the button "${text}"`);
  }

  /** Replaces a field's text by typing, as a user would. */
  async fill(label, text) {
    const input = await this.field(label);
    await input.click();
    await input.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
    if (text !== "") await input.sendKeys(text);
    assert.equal(await input.getAttribute("value"), text, `the field "${label}"`);
  }

  /** The text of the error box, or null while none shows. */
  async errorText() {
    const boxes = await this.driver.findElements(By.css('[role="alert"]'));
    for (const box of boxes) if (await box.isDisplayed()) return box.getText();
    return null;
  }

  waitForError(text) {
    return waitFor(async () => (await this.errorText()) === text, {
      timeout: 20_000,
      message: `the error box to read "${text}"`,
    }).catch(async (error) => {
      error.message += ` — shown: ${JSON.stringify(await this.errorText())}`;
      throw error;
    });
  }

  /** Waits until no sign-in or registration is running (the submit button shows no busy label). */
  settled() {
    return waitFor(
      async () =>
        (await this.driver.findElements(
          By.xpath('//button[@type="submit"][normalize-space(.)="Anmelden..." or normalize-space(.)="Registrieren..."]'),
        )).length === 0,
      { timeout: 20_000, message: "the submission to settle" },
    );
  }

  /** The account button of the user bar once it names `name`. */
  accountButton(name) {
    return this.waitFor(
      By.xpath(`//button[@aria-haspopup="menu"][.//span[normalize-space(.)=${xpathText(name)}]]`),
      `the account button of ${name}`,
    );
  }

  async signOut(name) {
    const account = await this.accountButton(name);
    await this.driver.actions({ async: true }).move({ origin: account }).perform();
    const signOut = await this.waitFor(
      By.xpath(`//*[@role="menu"]//button[normalize-space(.)="Abmelden"]`),
      "the account menu's Abmelden",
    );
    // The menu fades in; the button takes the press once the menu is shown.
    await waitFor(async () => (await this.app.exec(
      `return getComputedStyle(document.querySelector('[role="menu"]')).opacity === "1"`,
    )), { message: "the account menu to be shown" });
    await signOut.click();
  }

  async webStorage() {
    return this.app.exec(
      `const all = [];
       for (const store of [localStorage, sessionStorage])
         for (let i = 0; i < store.length; i++) all.push(store.key(i) + "=" + store.getItem(store.key(i)));
       return all;`,
    );
  }
}

/** The token is in the keyring and nowhere else: no file of the profile, no web storage. */
async function assertTokenOnlyInKeyring(app, screen) {
  const token = await lookupToken();
  assert.ok(token, "the keyring holds a sign-in token");
  assert.equal((await searchItems()).length, 1);
  assert.deepEqual(await filesHolding(app.profile, token), []);
  // The session's home holds the keyring's own file, which is encrypted.
  assert.deepEqual(await filesHolding(path.join(harness.runDir, "home"), token), []);
  const storage = await screen.webStorage();
  assert.ok(!storage.some((entry) => entry.includes(token)), `web storage: ${storage.join(", ")}`);
  return token;
}

function uniqueName() {
  return `e2e_${randomBytes(4).toString("hex")}`;
}

before(async () => {
  await backend("/__backend/reset");
  await devserver.selectScenario("default");
  await clearToken();
});
after(() => clearToken());

describe("sign-in, restart and sign-out", () => {
  const app = new App();
  const screen = new Screen(app);
  let profile;
  before(() => app.start({ label: "auth-signin" }), { timeout: 90_000 });
  after(() => app.quit(), { timeout: 30_000 });

  it("a first start shows the login screen, its submit disabled until both fields are filled", async () => {
    await screen.heading(LOGIN_TITLE);
    await app.screenshot("login-screen");
    assert.equal(await (await screen.waitFor(By.xpath('//p[normalize-space(.)="Mit deinem Quintara Account einloggen"]'), "the subtitle")).isDisplayed(), true);
    const identifier = await screen.field("Benutzername oder E-Mail");
    const password = await screen.field("Passwort");
    assert.match(await identifier.getAttribute("placeholder"), /^dein_name oder \S+@\S+\.\S+$/);
    assert.equal(await identifier.getAttribute("autocomplete"), "username");
    assert.equal(await password.getAttribute("placeholder"), "••••••••");
    assert.equal(await password.getAttribute("autocomplete"), "current-password");
    assert.equal(await password.getAttribute("type"), "password");
    await screen.button("Neuen Account erstellen");
    assert.match(await (await screen.waitFor(By.xpath('//p[starts-with(normalize-space(.), "Launcher Version")]'), "the footer")).getText(), /^launcher version \d/i);

    const submit = await screen.button(LOGIN_TITLE);
    assert.equal(await submit.isEnabled(), false);
    await screen.fill("Benutzername oder E-Mail", "demo");
    assert.equal(await submit.isEnabled(), false);
    await screen.fill("Passwort", "x");
    assert.equal(await submit.isEnabled(), true);

    // The eye button shows the password and hides it again.
    await (await screen.waitFor(By.css('button[aria-label="Passwort anzeigen"]'), "the eye button")).click();
    assert.equal(await password.getAttribute("type"), "text");
    await (await screen.waitFor(By.css('button[aria-label="Passwort verbergen"]'), "the crossed eye")).click();
    assert.equal(await password.getAttribute("type"), "password");
    await screen.fill("Passwort", "");
    assert.equal(await submit.isEnabled(), false);
  });

  it("a wrong password shows the backend's message, stores nothing, and the text stays on the registration screen", async () => {
    await devserver.clearRequests();
    await screen.fill("Benutzername oder E-Mail", "demo");
    await screen.fill("Passwort", "falsch123");
    await (await screen.button(LOGIN_TITLE)).click();
    await screen.waitForError("Benutzername oder Passwort ist falsch.");
    await screen.heading(LOGIN_TITLE);
    assert.equal(await lookupToken(), null);
    const logins = (await devserver.requests()).filter((r) => r.path === "/api/login");
    assert.equal(logins.length, 1);
    assert.equal(logins[0].method, "POST");
    assert.equal(logins[0].headers.authorization, undefined, "login goes without a token");
    await app.screenshot("login-failed");

    await (await screen.button("Neuen Account erstellen")).click();
    await screen.heading(REGISTER_TITLE);
    await screen.waitForError("Benutzername oder Passwort ist falsch.");
    await (await screen.button("Jetzt anmelden")).click();
    await screen.heading(LOGIN_TITLE);
    await screen.waitForError("Benutzername oder Passwort ist falsch.");
  });

  it("signing in through the form opens the portal; the token is in the keyring only", async () => {
    await screen.fill("Benutzername oder E-Mail", "demo");
    await screen.fill("Passwort", "demo1234");
    await (await screen.button(LOGIN_TITLE)).click();
    await screen.accountButton("demo");
    assert.equal(await screen.errorText(), null);
    // The balances of the dashboard, in "de-DE" form.
    await screen.waitFor(By.xpath('//span[normalize-space(.)="XTS"]/following-sibling::span[normalize-space(.)="1.500"]'), "the XTS chip");
    await screen.waitFor(By.xpath('//span[normalize-space(.)="BPC"]/following-sibling::span[normalize-space(.)="250"]'), "the BPC chip");
    const token = await assertTokenOnlyInKeyring(app, screen);
    const me = await meWith(token);
    assert.equal(me.status, 200);
    assert.equal(me.body.user.name, "demo");
    await app.screenshot("portal");
  });

  it("after a restart on the same profile the portal opens signed in, with the stored token", async () => {
    const token = await lookupToken();
    profile = app.profile;
    await app.quit();
    await devserver.clearRequests();
    await app.start({ label: "auth-signin", profile });
    await screen.accountButton("demo");
    const requests = await devserver.requests();
    assert.deepEqual(requests.filter((r) => r.path === "/api/login" || r.path === "/api/register"), []);
    const me = requests.filter((r) => r.path === "/api/me");
    assert.ok(me.length >= 1, "the stored token is checked with /me");
    assert.equal(me[0].headers.authorization, `Bearer ${token}`);
    assert.equal(await assertTokenOnlyInKeyring(app, screen), token);
    await app.screenshot("portal-after-restart");
  });

  it("signing out returns to the login screen and deletes the token from the keyring", async () => {
    const token = await lookupToken();
    await screen.signOut("demo");
    await screen.heading(LOGIN_TITLE);
    await waitFor(async () => (await lookupToken()) === null, { message: "the keyring entry to be gone" });
    assert.deepEqual(await searchItems(), []);
    assert.deepEqual(await filesHolding(app.profile, token), []);
    assert.deepEqual(await screen.webStorage(), []);

    // And a start after the sign-out stays signed out.
    await app.quit();
    await app.start({ label: "auth-signin", profile });
    await screen.heading(LOGIN_TITLE);
    assert.equal(await lookupToken(), null);
  });
});

describe("registration", () => {
  const app = new App();
  const screen = new Screen(app);
  before(async () => {
    await app.start({ label: "auth-register" });
    await (await screen.button("Neuen Account erstellen")).click();
    await screen.heading(REGISTER_TITLE);
  }, { timeout: 90_000 });
  after(() => app.quit(), { timeout: 30_000 });

  async function submit({ username, email, password, confirmation = password }) {
    await screen.fill("Benutzername", username);
    await screen.fill("E-Mail", email);
    await screen.fill("Passwort", password);
    await screen.fill("Passwort bestätigen", confirmation);
    await (await screen.button("Account erstellen")).click();
  }

  it("shows its fields, hints and placeholders; submit waits for all four fields; the eye shows both passwords", async () => {
    assert.ok(await screen.waitFor(By.xpath('//p[normalize-space(.)="Erstelle deinen Quintara Account"]'), "the subtitle"));
    assert.ok(await screen.waitFor(By.xpath('//p[normalize-space(.)="Nur Buchstaben, Zahlen und _"]'), "the hint"));
    const expected = [
      ["Benutzername", "text", "dein_name", "username"],
      ["E-Mail", "email", null, "email"],
      ["Passwort", "password", "Min. 8, Max. 12 Zeichen", null],
      ["Passwort bestätigen", "password", "••••••••", null],
    ];
    for (const [label, type, placeholder, autocomplete] of expected) {
      const input = await screen.field(label);
      assert.equal(await input.getAttribute("type"), type, label);
      if (placeholder !== null) assert.equal(await input.getAttribute("placeholder"), placeholder, label);
      if (autocomplete !== null) assert.equal(await input.getAttribute("autocomplete"), autocomplete, label);
    }
    assert.match(await (await screen.field("E-Mail")).getAttribute("placeholder"), /^\S+@\S+\.\S+$/);

    const button = await screen.button("Account erstellen");
    const values = [["Benutzername", "neu"], ["E-Mail", "neu@quintara.example"], ["Passwort", "geheim12"]];
    for (const [label, value] of values) {
      await screen.fill(label, value);
      assert.equal(await button.isEnabled(), false, `only up to ${label} filled`);
    }
    await screen.fill("Passwort bestätigen", "geheim12");
    assert.equal(await button.isEnabled(), true);

    await (await screen.waitFor(By.css('button[aria-label="Passwort anzeigen"]'), "the eye button")).click();
    assert.equal(await (await screen.field("Passwort")).getAttribute("type"), "text");
    assert.equal(await (await screen.field("Passwort bestätigen")).getAttribute("type"), "text");
    await (await screen.waitFor(By.css('button[aria-label="Passwort verbergen"]'), "the crossed eye")).click();
    assert.equal(await (await screen.field("Passwort bestätigen")).getAttribute("type"), "password");
    await app.screenshot("register-screen");
  });

  it("checks the passwords in order on the screen, before anything is sent", async () => {
    // Each case's text differs from the one before, so every check is seen to run.
    const cases = [
      ["abc", "abd", "Passwörter stimmen nicht überein."],
      ["abcdefg", "abcdefg", "Passwort muss mindestens 8 Zeichen haben."],
      ["geheim123", "geheim124", "Passwörter stimmen nicht überein."],
      ["abcdefghijklm", "abcdefghijklm", "Passwort darf maximal 12 Zeichen haben."],
      ["abcdefghijklm", "abcdefghijkl", "Passwörter stimmen nicht überein."],
    ];
    await devserver.clearRequests();
    for (const [password, confirmation, text] of cases) {
      await submit({ username: uniqueName(), email: "neu@quintara.example", password, confirmation });
      await screen.waitForError(text);
    }
    assert.deepEqual((await devserver.requests()).filter((r) => r.path === "/api/register"), []);
    await app.screenshot("register-password-check");
  });

  it("an e-mail address the form does not take stops the submission with the web view's own hint", async () => {
    await devserver.clearRequests();
    await submit({ username: uniqueName(), email: "neu@quintara.example", password: "abcdefg" });
    await screen.waitForError("Passwort muss mindestens 8 Zeichen haben.");
    await submit({ username: uniqueName(), email: "kein-at-zeichen", password: "abc", confirmation: "abd" });
    const validity = await app.exec(
      `const input = document.getElementById(document.evaluate('//label[normalize-space(.)="E-Mail"]/@for', document, null, XPathResult.STRING_TYPE).stringValue);
       return { typeMismatch: input.validity.typeMismatch, message: input.validationMessage };`,
    );
    assert.equal(validity.typeMismatch, true);
    assert.notEqual(validity.message, "");
    // None of the screen's own steps ran: the earlier message stays, the mismatch of the passwords is not reported.
    assert.equal(await screen.errorText(), "Passwort muss mindestens 8 Zeichen haben.");
    assert.deepEqual((await devserver.requests()).filter((r) => r.path === "/api/register"), []);
  });

  it("the backend's field errors show: a taken name, a name with other characters, a taken e-mail address", async () => {
    const cases = [
      [{ username: "demo", email: "anders@quintara.example", password: "geheim12" }, "Dieser Benutzername ist bereits vergeben."],
      // 8 and 12 characters pass the screen's check and reach the backend.
      [{ username: "Demo", email: "anders@quintara.example", password: "geheim123456" }, "Dieser Benutzername ist bereits vergeben."],
      [{ username: "böser name!", email: "anders@quintara.example", password: "geheim12" }, "Der Benutzername darf nur Buchstaben, Zahlen und _ enthalten."],
      [{ username: uniqueName(), email: "demo@quintara.example", password: "geheim12" }, "Diese E-Mail-Adresse wird bereits verwendet."],
    ];
    for (const [fields, text] of cases) {
      await devserver.clearRequests();
      await submit(fields);
      // The request has reached the backend and its answer has been taken in; then the text is this answer's.
      await waitFor(async () => (await devserver.requests()).some((r) => r.path === "/api/register"), {
        message: `the registration of ${JSON.stringify(fields)} at the backend`,
      });
      await screen.settled();
      await screen.waitForError(text);
      await screen.heading(REGISTER_TITLE);
      assert.equal((await devserver.requests()).filter((r) => r.path === "/api/register").length, 1, JSON.stringify(fields));
    }
    assert.equal(await lookupToken(), null);
    await app.screenshot("register-backend-error");
  });

  it("a new account signs in at once; signing out returns to the registration screen", async () => {
    const username = uniqueName();
    await submit({ username, email: `${username}@quintara.example`, password: "geheim12" });
    await screen.accountButton(username);
    const token = await assertTokenOnlyInKeyring(app, screen);
    assert.equal((await meWith(token)).body.user.name, username);
    await app.screenshot("portal-new-account");

    await screen.signOut(username);
    await screen.heading(REGISTER_TITLE);
    await waitFor(async () => (await lookupToken()) === null, { message: "the keyring entry to be gone" });
  });
});

describe("failures of the backend at sign-in", () => {
  const app = new App();
  const screen = new Screen(app);
  before(() => app.start({ label: "auth-failures" }), { timeout: 90_000 });
  after(async () => {
    await devserver.selectScenario("default");
    await app.quit();
  }, { timeout: 30_000 });

  const cases = [
    ["api-not-json-login", "Server nicht erreichbar."],
    ["api-drop-login", "Server nicht erreichbar."],
    ["login-no-message", "Login fehlgeschlagen."],
    ["login-no-token", "Kein Token erhalten."],
  ];
  for (const [scenario, text] of cases) {
    it(`${scenario}: "${text}", no token`, async () => {
      await devserver.selectScenario(scenario);
      await devserver.clearRequests();
      await screen.fill("Benutzername oder E-Mail", "demo@quintara.example");
      await screen.fill("Passwort", "demo1234");
      await (await screen.button(LOGIN_TITLE)).click();
      await waitFor(async () => (await devserver.requests()).some((r) => r.path === "/api/login"), {
        message: "the login at the backend",
      });
      await screen.settled();
      await screen.waitForError(text);
      await screen.heading(LOGIN_TITLE);
      assert.equal(await lookupToken(), null);
    });
  }
});

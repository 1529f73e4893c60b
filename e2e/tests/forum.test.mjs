// The "Community" view in the real app against the devserver's backend, signed in as demo: the index, a
// subsection's threads, a thread with its posts, a reply, a like, the way back by breadcrumb and back button, a new
// thread, the level kept while another view shows, and replies of the wrong kind that leave the window working.
import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { By, Key } from "selenium-webdriver";
import { useApp } from "../lib/app.mjs";
import { devserver } from "../lib/devserver.mjs";
import { signInAs } from "../lib/signin.mjs";
import { waitFor } from "../lib/wait.mjs";

const COUNT = new Intl.NumberFormat("de-DE");

function xpathText(text) {
  if (!text.includes('"')) return `"${text}"`;
  if (!text.includes("'")) return `'${text}'`;
  return `concat(${text.split('"').map((part) => `"${part}"`).join(`, '"', `)})`;
}

/** The forum as a user sees it, read from the page. */
class ForumScreen {
  constructor(app) {
    this.app = app;
  }

  async visible(locator, message, timeout = 20_000) {
    return waitFor(
      async () => {
        for (const element of await this.app.driver.findElements(locator)) if (await element.isDisplayed()) return element;
        return null;
      },
      { timeout, message },
    );
  }

  async openView(label, view) {
    const entry = await this.visible(By.xpath(`//header//nav//button[starts-with(normalize-space(.), ${xpathText(label)})]`), `the entry ${label}`);
    await entry.click();
    await waitFor(() => this.app.exec(`return document.querySelector('main')?.dataset.view === arguments[0]`, view), {
      message: `the view ${view}`,
    });
  }

  /** What the view shows: the breadcrumb's text, its pressable crumbs, and the level's own headings and lines. */
  state() {
    return this.app.exec(`
      const main = document.querySelector('main[data-view="Community"]');
      if (!main) return null;
      const crumb = main.querySelector('nav[aria-label="Brotkrumen"]');
      return {
        crumbs: crumb ? crumb.textContent : null,
        pressable: crumb ? [...crumb.querySelectorAll('button')].map((b) => b.textContent) : [],
        heading: main.querySelector('h2')?.textContent ?? null,
        notes: [...main.querySelectorAll('p')].map((p) => p.textContent),
      };
    `);
  }

  async waitForCrumbs(text) {
    await waitFor(async () => (await this.state())?.crumbs === text, {
      timeout: 20_000,
      message: `the breadcrumb "${text}"`,
    }).catch(async (error) => {
      error.message += ` — shown: ${JSON.stringify(await this.state())}`;
      throw error;
    });
  }

  /** Waits until no loading line shows. */
  async settled() {
    await waitFor(async () => {
      const state = await this.state();
      return state !== null && !state.notes.some((note) => /^Lade .*\.\.\.$/.test(note));
    }, { timeout: 20_000, message: "the forum to finish loading" });
  }

  /** The subsection rows of the index: title and the number above "Threads". */
  subsections() {
    return this.app.exec(`
      return [...document.querySelectorAll('main[data-view="Community"] section button')].map((row) => {
        const spans = row.querySelectorAll(':scope > span');
        return { title: spans[1].firstElementChild.textContent, count: spans[2].firstElementChild.firstElementChild.textContent };
      });
    `);
  }

  /** The thread rows: their title lines, in order. */
  threads() {
    return this.app.exec(`
      return [...document.querySelectorAll('main[data-view="Community"] button')]
        .filter((b) => !b.closest('nav') && b.querySelector('span.truncate.font-bold'))
        .map((b) => b.querySelector('span.truncate.font-bold').textContent);
    `);
  }

  /** The post cards: author, text, like state and count. */
  posts() {
    return this.app.exec(`
      return [...document.querySelectorAll('main[data-view="Community"] article')].map((card) => {
        const like = card.querySelector('button[aria-label="Gefällt mir"]');
        return {
          position: card.getAttribute('aria-label'),
          author: card.firstElementChild.children[1].textContent,
          text: card.querySelector('p').textContent,
          liked: like.getAttribute('aria-pressed') === 'true',
          likes: like.textContent,
          heartFilled: like.querySelector('svg').getAttribute('fill') === 'currentColor',
        };
      });
    `);
  }

  async pressSubsection(title) {
    const row = await this.visible(
      By.xpath(`//main//section//button[.//span[normalize-space(.)=${xpathText(title)}]]`),
      `the subsection ${title}`,
    );
    await row.click();
  }

  async pressThread(title) {
    const row = await this.visible(
      By.xpath(`//main//button[not(ancestor::nav)][.//span[normalize-space(.)=${xpathText(title)} or normalize-space(.)=${xpathText(`📌 ${title}`)}]]`),
      `the thread ${title}`,
    );
    await row.click();
  }

  async pressCrumb(text) {
    const crumb = await this.visible(By.xpath(`//main//nav[@aria-label="Brotkrumen"]//button[normalize-space(.)=${xpathText(text)}]`), `the crumb ${text}`);
    await crumb.click();
  }

  async pressBack() {
    await (await this.visible(By.css('main button[aria-label="Zurück"]'), "the back button")).click();
  }

  async pressButton(text) {
    await (await this.visible(By.xpath(`//main//button[normalize-space(.)=${xpathText(text)}]`), `the button ${text}`)).click();
  }

  async type(locator, text, what) {
    const field = await this.visible(locator, what);
    await field.click();
    await field.sendKeys(text);
    return field;
  }

  async scrollViewTo(where) {
    await this.app.exec(`const main = document.querySelector('main'); main.scrollTop = arguments[0] === 'end' ? main.scrollHeight : 0;`, where);
  }

  /** A screenshot once the web view has drawn what the page now holds (two frames later). */
  async screenshot(name) {
    await this.app.execAsync(`const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));`);
    return this.app.screenshot(name);
  }
}

/** The backend's own view of things, asked straight from the test as demo. */
async function backend(token, route) {
  const { status, body } = await devserver.api("GET", route, { token });
  assert.equal(status, 200, route);
  return body;
}

async function forumRequests() {
  return (await devserver.requests()).filter((r) => /^\/api\/(forum|posts)\b/.test(r.path));
}

describe("the forum, signed in as demo", () => {
  let token = null;
  const app = useApp({
    setup: async () => {
      await devserver.selectScenario("default");
      await devserver.resetBackend();
      token = await signInAs("demo");
    },
  });
  const screen = new ForumScreen(app);

  it("Community shows the index: categories, sections and each subsection's count", async () => {
    await screen.openView("Community", "Community");
    await screen.waitForCrumbs("Community");
    await screen.settled();
    const index = await backend(token, "/forum");
    const expected = index.categories.flatMap((c) => c.sections.flatMap((s) => s.subsections)).map((sub) => ({
      title: sub.title,
      count: COUNT.format(sub.posts_count ?? 0),
    }));
    assert.deepEqual(await screen.subsections(), expected);
    const headings = await app.exec(`return [...document.querySelectorAll('main h2')].map((h) => h.textContent)`);
    assert.deepEqual(headings, index.categories.map((c) => c.name));
    assert.deepEqual((await screen.state()).pressable, []);
    await screen.screenshot("forum-index");
  });

  it("a subsection lists its threads, pinned first, with the closed ones marked", async () => {
    await screen.pressSubsection("Ankündigungen");
    await screen.waitForCrumbs("Community›Ankündigungen");
    await screen.settled();
    const { threads } = await backend(token, "/forum/subsections/100/threads?perPage=20&page=1");
    assert.deepEqual(await screen.threads(), threads.data.map((t) => (t.is_pinned ? `📌 ${t.title}` : t.title)));
    const marks = await app.exec(`
      return [...document.querySelectorAll('main button svg[aria-label]')].map((svg) => svg.getAttribute('aria-label'));
    `);
    const expectedMarks = threads.data.flatMap((t) => [...(t.is_pinned ? ["Angepinnt"] : []), ...(t.is_closed ? ["Geschlossen"] : [])]);
    assert.deepEqual(marks, expectedMarks);
    assert.equal((await screen.state()).heading, "Ankündigungen");
    await screen.screenshot("forum-threads");
  });

  it("a closed thread shows the closed box in place of the reply form", async () => {
    await screen.pressThread("Forenregeln – bitte lesen");
    await screen.waitForCrumbs("Community›Ankündigungen›Forenregeln – bitte lesen");
    await screen.settled();
    await screen.visible(By.xpath('//main//p[normalize-space(.)="🔒 Dieser Thread ist geschlossen."]'), "the closed box");
    assert.equal((await app.driver.findElements(By.css("main textarea"))).length, 0);
    await screen.scrollViewTo("end");
    await screen.screenshot("forum-closed-thread");
    await screen.scrollViewTo("top");
    await screen.pressBack();
    await screen.waitForCrumbs("Community›Ankündigungen");
  });

  // The backend keeps these posts as HTML: line-break tags, paragraphs and list items, with a typed line break and
  // a run of blanks between. The card draws each on a line of its own, as the page lays it out.
  for (const [title, lines] of [
    ["Wartung am Donnerstag", ["Am Donnerstag ab 6:00 Uhr:", "Realms & Launcher sind offline.", "Dauer:    ca. zwei Stunden.", "Zeile eins", "Zeile zwei"]],
    ["Patchnotes 5.4.7", ["Klassenbalance angepasst", "Fehler bei Quests behoben"]],
  ]) {
    it(`"${title}": line-break tags, paragraphs and list items show as lines of their own`, async () => {
      await screen.pressThread(title);
      await screen.waitForCrumbs(`Community›Ankündigungen›${title}`);
      await screen.settled();
      const shown = await app.exec(`return document.querySelector('main article[aria-label="Beitrag #1"] p').innerText`);
      assert.deepEqual(shown.split("\n"), lines);
      await screen.pressBack();
      await screen.waitForCrumbs("Community›Ankündigungen");
    });
  }

  it("a thread shows its posts; a reply is stored and appears at the end", async () => {
    await screen.pressThread("Winterfest 2026");
    await screen.waitForCrumbs("Community›Ankündigungen›Winterfest 2026");
    await screen.settled();
    const before = await backend(token, "/forum/threads/1001?per_page=15&page=1");
    const shown = await screen.posts();
    assert.deepEqual(shown.map((p) => p.author), before.posts.data.map((p) => p.user.name));
    assert.deepEqual(shown.map((p) => p.likes), before.posts.data.map((p) => String(p.likes_count)));
    // The text without its tags.
    assert.equal(shown[0].text, before.posts.data[0].content.replace(/<[^>]*>/g, ""));
    const header = (await screen.state()).notes.find((note) => note.endsWith(" Aufrufe"));
    assert.match(header, new RegExp(`^${shown.length} Antworten · \\d+ Aufrufe$`));

    // The backend stores the reply as HTML, the apostrophe and the ampersand as references; the card shows the text.
    const stamp = Date.now();
    const reply = `Geht's Freitag? A & B ${stamp}`;
    const box = await screen.type(By.css("main textarea#forum-reply"), reply, "the reply box");
    await screen.pressButton("Antworten");
    await waitFor(async () => (await screen.posts()).at(-1)?.text === reply, { timeout: 20_000, message: "the new post" });
    assert.equal(await box.getAttribute("value"), "");
    const posts = await screen.posts();
    assert.equal(posts.length, shown.length + 1);
    assert.equal(posts.at(-1).author, "demo");
    const after = await backend(token, "/forum/threads/1001?per_page=15&page=1");
    assert.equal(after.posts.data.at(-1).content, `<p>Geht&#39;s Freitag? A &#38; B ${stamp}</p>`);
    await screen.scrollViewTo("top");
    await screen.screenshot("forum-thread");
    await screen.scrollViewTo("end");
    await screen.screenshot("forum-thread-end");
    await screen.scrollViewTo("top");
  });

  it("the heart and the count flip with each press, as the backend toggles", async () => {
    const [first] = await screen.posts();
    const like = await screen.visible(By.css('main article[aria-label="Beitrag #1"] button[aria-label="Gefällt mir"]'), "the like button");
    await like.click();
    await waitFor(async () => (await screen.posts())[0].liked !== first.liked, { message: "the heart to flip" });
    let now = (await screen.posts())[0];
    assert.equal(now.heartFilled, !first.liked);
    assert.equal(Number(now.likes), Number(first.likes) + (first.liked ? -1 : 1));
    const stored = await backend(token, "/forum/threads/1001?per_page=15&page=1");
    assert.equal(stored.posts.data[0].is_liked, !first.liked);
    await like.click();
    await waitFor(async () => (await screen.posts())[0].liked === first.liked, { message: "the heart to flip back" });
    now = (await screen.posts())[0];
    assert.deepEqual([now.likes, now.heartFilled], [first.likes, first.liked]);
  });

  it("both crumbs and the back button go one level up", async () => {
    await screen.pressCrumb("Community");
    await screen.waitForCrumbs("Community›Ankündigungen");
    await screen.pressThread("Winterfest 2026");
    await screen.waitForCrumbs("Community›Ankündigungen›Winterfest 2026");
    await screen.settled();
    assert.deepEqual((await screen.state()).pressable, ["Community", "Ankündigungen"]);
    await screen.pressCrumb("Ankündigungen");
    await screen.waitForCrumbs("Community›Ankündigungen");
    assert.deepEqual((await screen.state()).pressable, ["Community"]);
    await screen.pressCrumb("Community");
    await screen.waitForCrumbs("Community");
    await screen.pressSubsection("Ankündigungen");
    await screen.waitForCrumbs("Community›Ankündigungen");
    await screen.pressBack();
    await screen.waitForCrumbs("Community");
    assert.ok((await screen.subsections()).length > 0);
  });

  it("a new thread is created in a subsection and appears in its list", async () => {
    await screen.pressSubsection("Vorstellungen");
    await screen.waitForCrumbs("Community›Vorstellungen");
    await screen.settled();
    const before = await screen.threads();
    await screen.pressButton("Neuer Thread");
    const submit = await screen.visible(By.xpath('//main//form//button[@type="submit"]'), "the submit button");
    assert.equal(await submit.isEnabled(), false);
    const title = `Servus aus Wien ${Date.now()}`;
    await screen.type(By.css('main input[aria-label="Titel"]'), title, "the title field");
    assert.equal(await submit.isEnabled(), false);
    await screen.type(By.css('main textarea[aria-label="Inhalt"]'), "Hallo zusammen!", "the text box");
    assert.equal(await submit.isEnabled(), true);
    await screen.screenshot("forum-new-thread-form");
    await submit.click();
    await waitFor(async () => (await screen.threads()).includes(title), { timeout: 20_000, message: "the new thread in the list" });
    assert.equal((await app.driver.findElements(By.css("main form"))).length, 0, "the form closed");
    assert.equal((await screen.threads()).length, before.length + 1);
    const { threads } = await backend(token, "/forum/subsections/101/threads?perPage=20&page=1");
    assert.ok(threads.data.some((t) => t.title === title && t.author.name === "demo"));
  });

  it("leaving for the home view and coming back shows the same level without asking again", async () => {
    await screen.pressThread("Hallo aus Hamburg!");
    await screen.waitForCrumbs("Community›Vorstellungen›Hallo aus Hamburg!");
    await screen.settled();
    const posts = await screen.posts();
    await devserver.clearRequests();
    await screen.openView("Startseite", "Spiele");
    await screen.openView("Community", "Community");
    await screen.waitForCrumbs("Community›Vorstellungen›Hallo aus Hamburg!");
    assert.deepEqual(await screen.posts(), posts);
    assert.deepEqual(await forumRequests(), []);
  });

  it("a long thread shows the first page of 15 posts", async () => {
    await screen.pressCrumb("Community");
    await screen.pressCrumb("Community");
    await screen.waitForCrumbs("Community");
    await screen.pressSubsection("Klassen & Talente");
    await screen.pressThread("Mönch Braumeister – Talentfrage");
    await screen.waitForCrumbs("Community›Klassen & Talente›Mönch Braumeister – Talentfrage");
    await screen.settled();
    assert.equal((await screen.posts()).length, 15);
    assert.match((await screen.state()).notes.find((note) => note.endsWith(" Aufrufe")), /^15 Antworten · /);
    await screen.screenshot("forum-long-thread");
    await screen.scrollViewTo("end");
    await screen.screenshot("forum-long-thread-end");
    await screen.scrollViewTo("top");
  });

  it("the reader's place: a thread opened from far down the list starts at its top, \"Zurück\" and a reply keep the place", async () => {
    const place = () => app.exec(`return document.querySelector('main').scrollTop`);
    await screen.pressCrumb("Community");
    await screen.pressCrumb("Community");
    await screen.waitForCrumbs("Community");
    await screen.pressSubsection("Schlachtzüge");
    await screen.waitForCrumbs("Community›Schlachtzüge");
    await screen.settled();
    const { threads } = await backend(token, "/forum/subsections/201/threads?perPage=20&page=1");
    assert.equal((await screen.threads()).length, 20);
    await screen.scrollViewTo("end");
    const listPlace = await place();
    assert.ok(listPlace > 200, `the list scrolls (${listPlace})`);
    const last = threads.data.at(-1);
    await screen.pressThread(last.title);
    await screen.waitForCrumbs(`Community›Schlachtzüge›${last.title}`);
    await screen.settled();
    assert.equal(await place(), 0, "the thread opens at its top");
    await screen.screenshot("forum-thread-opened-from-the-list-end");

    await screen.pressBack();
    await screen.waitForCrumbs("Community›Schlachtzüge");
    assert.equal(await place(), listPlace, "the list shows where the reader was");
    await screen.screenshot("forum-list-back-at-its-place");

    // A thread long enough to scroll, with room for the reply on its first page.
    for (let i = 1; i <= 6; i++) {
      const { status } = await devserver.api("POST", `/forum/threads/${last.id}/posts`, {
        token,
        body: { content: `Frage ${i}: wie lange läuft die Raid-ID?\nZweite Zeile.\nDritte Zeile.` },
      });
      assert.equal(status, 201);
    }
    await screen.pressThread(last.title);
    await screen.waitForCrumbs(`Community›Schlachtzüge›${last.title}`);
    await screen.settled();
    const before = await screen.posts();
    await screen.type(By.css("main textarea#forum-reply"), "Danke, jetzt ist es klar.", "the reply box");
    await screen.scrollViewTo("end");
    const threadPlace = await place();
    assert.ok(threadPlace > 200, `the thread scrolls (${threadPlace})`);
    await screen.pressButton("Antworten");
    await waitFor(async () => (await screen.posts()).length === before.length + 1, { timeout: 20_000, message: "the new post" });
    assert.equal((await screen.posts()).at(-1).text, "Danke, jetzt ist es klar.");
    assert.equal(await place(), threadPlace, "the thread keeps the place");
    const inView = await app.exec(`
      const main = document.querySelector('main').getBoundingClientRect();
      const card = [...document.querySelectorAll('main article')].at(-1).getBoundingClientRect();
      return card.top >= main.top && card.top < main.bottom;
    `);
    assert.ok(inView, "the new post shows in the view");
    await screen.screenshot("forum-reply-in-view");
    await screen.scrollViewTo("top");
  });
});

describe("the forum with replies of the wrong kind", () => {
  const app = useApp({
    setup: async () => {
      await devserver.selectScenario("default");
      await devserver.resetBackend();
      await signInAs("demo");
    },
  });
  const screen = new ForumScreen(app);

  it("a threads reply without its list shows the empty list; a broken one shows what it can", async () => {
    await screen.openView("Community", "Community");
    await screen.settled();
    await devserver.selectScenario("api-error-500-forum-threads");
    await screen.pressSubsection("Artefakte");
    await screen.waitForCrumbs("Community›Artefakte");
    await screen.settled();
    assert.ok((await screen.state()).notes.includes("Noch keine Threads vorhanden."));
    await screen.screenshot("forum-threads-error-500");

    await devserver.selectScenario("api-wrong-shape-forum-threads");
    await screen.pressBack();
    await screen.pressSubsection("Off-Topic");
    await screen.waitForCrumbs("Community›Off-Topic");
    await screen.settled();
    // The entries with an id stay (one of them with nothing but its id); the rest is dropped.
    assert.equal((await screen.threads()).length, 2);
    await screen.screenshot("forum-threads-wrong-shape");
  });

  it("a thread reply of the wrong shape shows its posts with defaults, and the window keeps working", async () => {
    await devserver.selectScenario("default");
    await screen.pressBack();
    await screen.pressSubsection("Ankündigungen");
    await screen.settled();
    await devserver.selectScenario("api-wrong-shape-forum-thread");
    await screen.pressThread("Winterfest 2026");
    await screen.waitForCrumbs("Community›Ankündigungen›Winterfest 2026");
    await screen.settled();
    const posts = await screen.posts();
    assert.deepEqual(posts.map((p) => [p.author, p.likes, p.liked]), [
      ["Unbekannt", "0", false],
      ["Unbekannt", "0", false],
      ["Unbekannt", "0", false],
    ]);
    assert.equal(posts[2].text, "Text");
    // The pressed list entry stays the thread: its title and the reply form.
    assert.equal((await screen.state()).heading, "Winterfest 2026");
    await screen.visible(By.css("main textarea#forum-reply"), "the reply form");
    await screen.screenshot("forum-thread-wrong-shape");

    await devserver.selectScenario("default");
    await screen.pressBack();
    await screen.pressThread("Winterfest 2026");
    await screen.settled();
    await waitFor(async () => (await screen.posts())[0]?.author === "gamemaster", { message: "the real posts" });
  });

  it("a thread reply that is not JSON keeps the level and the window answering", async () => {
    await devserver.selectScenario("api-not-json-forum-thread");
    await screen.pressBack();
    await screen.pressThread("Forenregeln – bitte lesen");
    await screen.waitForCrumbs("Community›Ankündigungen›Forenregeln – bitte lesen");
    await screen.settled();
    // The thread's own record never came: the list entry (closed) decides the form.
    await screen.visible(By.xpath('//main//p[normalize-space(.)="🔒 Dieser Thread ist geschlossen."]'), "the closed box");
    await devserver.selectScenario("default");
    await screen.pressCrumb("Community");
    await screen.waitForCrumbs("Community›Ankündigungen");
    await screen.openView("Startseite", "Spiele");
    await screen.openView("Community", "Community");
    await screen.waitForCrumbs("Community›Ankündigungen");
  });
});

describe("the forum across a sign-out on a thread", () => {
  let demoToken = null;
  const app = useApp({
    setup: async () => {
      await devserver.selectScenario("default");
      await devserver.resetBackend();
      demoToken = await signInAs("demo");
    },
  });
  const screen = new ForumScreen(app);
  const likes = async () => (await screen.posts()).map((p) => [p.liked, p.likes]);
  const stored = async (token) =>
    (await backend(token, "/forum/threads/1001?per_page=15&page=1")).posts.data.map((p) => [p.is_liked, String(p.likes_count)]);

  it("the next user sees their own likes, and their press toggles their own", async () => {
    // kira_92 likes the second post; demo likes the first (sample data).
    const kiraToken = await devserver.tokenFor("kira_92");
    assert.equal((await devserver.api("POST", "/posts/5002/like", { token: kiraToken })).status, 200);
    await screen.openView("Community", "Community");
    await screen.pressSubsection("Ankündigungen");
    await screen.pressThread("Winterfest 2026");
    await screen.waitForCrumbs("Community›Ankündigungen›Winterfest 2026");
    await screen.settled();
    assert.deepEqual(await likes(), await stored(demoToken));

    // Sign out on the thread, sign in as kira_92.
    const account = await screen.visible(By.xpath('//button[@aria-haspopup="menu"][.//span[normalize-space(.)="demo"]]'), "the account button");
    await app.driver.actions({ async: true }).move({ origin: account }).perform();
    const signOut = await screen.visible(By.xpath('//*[@role="menu"]//button[normalize-space(.)="Abmelden"]'), "Abmelden");
    await waitFor(() => app.exec(`return getComputedStyle(document.querySelector('[role="menu"]')).opacity === "1"`), {
      message: "the account menu to be shown",
    });
    await signOut.click();
    const name = await screen.visible(By.xpath('//input[@id=//label[normalize-space(.)="Benutzername oder E-Mail"]/@for]'), "the name field");
    await name.sendKeys("kira_92");
    await (await screen.visible(By.xpath('//input[@id=//label[normalize-space(.)="Passwort"]/@for]'), "the password field")).sendKeys("kira1234", Key.ENTER);

    await screen.waitForCrumbs("Community›Ankündigungen›Winterfest 2026");
    await screen.settled();
    const kira = await stored(kiraToken);
    assert.notDeepEqual(kira, await stored(demoToken));
    await waitFor(async () => JSON.stringify(await likes()) === JSON.stringify(kira), { message: "kira_92's likes" });
    await screen.screenshot("forum-next-user-own-likes");

    // Her press on the second post takes back her own like.
    await (await screen.visible(By.css('main article[aria-label="Beitrag #2"] button[aria-label="Gefällt mir"]'), "the like button")).click();
    await waitFor(async () => (await screen.posts())[1].liked === false, { message: "the heart to empty" });
    assert.deepEqual(await likes(), await stored(kiraToken));
  });
});

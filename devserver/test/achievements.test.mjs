// The achievements stand-in: the sample's states, the goal and title choices, and the faults aimed at its four
// endpoints.
import assert from "node:assert/strict";
import { after, before, beforeEach, describe, it } from "node:test";
import { useBackendServer } from "./helpers.mjs";

const { request, scenario, tokenFor, origin } = useBackendServer();

let demo;
beforeEach(async () => {
  await scenario("default");
  await request("POST", "/__backend/reset");
  demo = await tokenFor("demo");
});

const list = async (token = demo) => (await request("GET", "/api/achievements", { token })).json;
const leaders = async (token = demo) => (await request("GET", "/api/achievements/leaderboard", { token })).json;

describe("the sample shows every state the achievements view meets", () => {
  it("demo: unlocked, partly done and untouched achievements, one without requirements or icon, a goal", async () => {
    const { ok, stats, data } = await list();
    assert.equal(ok, true);
    assert.ok(data.some((a) => a.is_unlocked && a.requirements_unlocked_count === a.requirements_count), "an unlocked one");
    assert.ok(data.some((a) => !a.is_unlocked && a.requirements_unlocked_count > 0 && a.requirements_unlocked_count < a.requirements_count), "partial progress");
    assert.ok(data.some((a) => !a.is_unlocked && a.requirements_count > 0 && a.requirements_unlocked_count === 0), "no progress yet");
    assert.ok(data.some((a) => a.requirements_count === 0), "no requirements");
    assert.ok(data.some((a) => a.icon === ""), "an empty icon");
    assert.deepEqual(data.filter((a) => a.is_goal).map((a) => a.is_unlocked), [false], "one goal, not unlocked");
    const rewards = data.flatMap((a) => a.title_rewards);
    assert.ok(rewards.some((t) => t.is_unlocked) && rewards.some((t) => !t.is_unlocked), "rewards unlocked and not");
    assert.ok(rewards.some((t) => !("color" in t)), "a reward without colour");
    for (const a of data) assert.deepEqual([typeof a.id, typeof a.name, typeof a.points], ["number", "string", "number"]);

    const unlocked = data.filter((a) => a.is_unlocked);
    assert.equal(stats.unlocked_count, unlocked.length);
    assert.equal(stats.total_count, data.length);
    assert.equal(stats.completion_percent, Math.round((unlocked.length / data.length) * 100));
    assert.equal(stats.achievement_points, unlocked.reduce((sum, a) => sum + a.points, 0));
  });

  it("demo: several titles to choose from, one active, one drawn big, each naming its achievement", async () => {
    const { titles, stats, user } = await list();
    assert.ok(titles.length >= 2);
    assert.equal(stats.titles_unlocked, titles.length);
    assert.ok(titles.some((t) => t.id === user.active_title_id), "the active title is one of them");
    assert.ok(titles.some((t) => t.is_big) && titles.some((t) => !t.is_big));
    for (const t of titles) {
      assert.match(t.color, /^#[0-9a-f]{6}$/i);
      assert.equal(typeof t.source_achievement_name, "string");
    }
  });

  it("a new player has nothing: no titles, no goal, 0 %", async () => {
    const { stats, titles, user, data } = await list(await tokenFor("Brummbart"));
    assert.deepEqual([stats.unlocked_count, stats.completion_percent, stats.achievement_points, titles, user.active_title_id], [0, 0, 0, [], null]);
    assert.ok(data.every((a) => !a.is_unlocked && !a.is_goal));
  });

  it("the hall of fame: every player ranked by points, avatars in every form this server serves, titles", async () => {
    const { ok, leaders: rows } = await leaders();
    assert.equal(ok, true);
    assert.ok(rows.length >= 5);
    assert.deepEqual(rows.map((r) => r.rank), rows.map((_, i) => i + 1));
    const points = rows.map((r) => r.total_achievement_points);
    assert.deepEqual(points, [...points].sort((a, b) => b - a));
    assert.ok(rows.some((r) => r.id === 1), "the signed-in user's row");

    const avatars = rows.map((r) => r.avatar);
    assert.ok(avatars.includes(null), "a leader without avatar");
    assert.ok(avatars.some((a) => a?.startsWith(`${origin()}/`)), "a full address");
    assert.ok(avatars.some((a) => a?.startsWith("/") && !a.startsWith("//")), "a path with a leading slash");
    assert.ok(avatars.some((a) => a && !a.startsWith("/") && !a.startsWith("http")), "a path without one");
    for (const avatar of avatars.filter(Boolean)) {
      const path = avatar.startsWith(origin()) ? avatar.slice(origin().length) : `/${avatar.replace(/^\/+/, "")}`;
      const res = await request("GET", path);
      assert.deepEqual([res.status, res.headers["content-type"]], [200, "image/svg+xml"], avatar);
    }

    const titles = rows.filter((r) => r.active_title).map((r) => r.active_title);
    assert.ok(titles.length >= 2 && titles.length < rows.length, "leaders with and without a title");
    assert.ok(titles.some((t) => !("color" in t)), "a title without colour");
    for (const t of titles) assert.deepEqual([typeof t.icon, typeof t.name], ["string", "string"]);
  });
});

describe("choosing the goal", () => {
  const goals = async (token = demo) => (await list(token)).data.filter((a) => a.is_goal).map((a) => a.id);

  const cases = [
    { name: "an open achievement becomes the goal", body: { achievement_id: 4 }, status: 200, after: [4] },
    { name: "an id as text counts", body: { achievement_id: "6" }, status: 200, after: [6] },
    { name: "null clears it", body: { achievement_id: null }, status: 200, after: [] },
    { name: "an unlocked one is refused", body: { achievement_id: 2 }, status: 422, after: [3] },
    { name: "an unknown one is refused", body: { achievement_id: 999 }, status: 404, after: [3] },
    { name: "no id is refused", body: {}, status: 404, after: [3] },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      assert.deepEqual(await goals(), [3]);
      const res = await request("POST", "/api/achievements/goal", { token: demo, body: c.body });
      assert.deepEqual([res.status, res.json.ok], [c.status, c.status === 200]);
      assert.deepEqual(await goals(), c.after);
    });
  }

  it("a player who never loaded the list can set one; it is theirs alone", async () => {
    const fresh = await tokenFor("Brummbart");
    assert.equal((await request("POST", "/api/achievements/goal", { token: fresh, body: { achievement_id: 7 } })).status, 200);
    assert.deepEqual(await goals(fresh), [7]);
    assert.deepEqual(await goals(), [3]);
  });
});

describe("choosing the active title", () => {
  const active = async () => (await list()).user.active_title_id;

  const cases = [
    { name: "an unlocked title", body: { title_id: 15 }, status: 200, after: 15 },
    { name: "null clears it", body: { title_id: null }, status: 200, after: null },
    { name: "a title not unlocked is refused", body: { title_id: 13 }, status: 403, after: 11 },
    { name: "no id is refused", body: {}, status: 403, after: 11 },
  ];
  for (const c of cases) {
    it(c.name, async () => {
      const res = await request("POST", "/api/achievements/select-title", { token: demo, body: c.body });
      assert.equal(res.status, c.status);
      assert.equal(await active(), c.after);
    });
  }

  it("the hall of fame shows the new title", async () => {
    await request("POST", "/api/achievements/select-title", { token: demo, body: { title_id: 15 } });
    const own = (await leaders()).leaders.find((r) => r.id === 1);
    assert.deepEqual(own.active_title, { icon: "🌅", name: "der Frühaufsteher", color: "#fb923c" });
  });
});

describe("faults aimed at the achievements endpoints", () => {
  const targets = {
    achievements: ["GET", "/api/achievements"],
    "achievements-leaderboard": ["GET", "/api/achievements/leaderboard"],
    "achievements-goal": ["POST", "/api/achievements/goal", { achievement_id: 4 }],
    "achievements-title": ["POST", "/api/achievements/select-title", { title_id: 15 }],
  };
  const kinds = {
    hang: (r) => assert.equal(r.status, "no answer"),
    drop: (r) => assert.equal(r.status, "error"),
    "not-json": (r) => assert.deepEqual([r.status, r.json], [502, undefined]),
    "error-500": (r) => assert.deepEqual([r.status, r.json.ok], [500, undefined]),
    "wrong-shape": (r) => assert.deepEqual([r.status, r.headers["content-type"]], [200, "application/json"]),
  };

  for (const [kind, expect] of Object.entries(kinds)) {
    for (const [target, [method, path, body]] of Object.entries(targets)) {
      it(`api-${kind}-${target} hits its endpoint, spares the others and stores nothing`, async () => {
        assert.equal((await scenario(`api-${kind}-${target}`)).status, 200);
        expect(await request(method, path, { token: demo, body, timeout: 300 }));
        for (const [other, [otherMethod, otherPath]] of Object.entries(targets)) {
          if (other === target || otherMethod !== "GET") continue;
          assert.equal((await request("GET", otherPath, { token: demo })).json.ok, true, other);
        }
        await scenario("default");
        const { data, user } = await list();
        assert.deepEqual([data.filter((a) => a.is_goal).map((a) => a.id), user.active_title_id], [[3], 11]);
      });
    }
  }

  it("the wrong shapes hold what a careless backend sends, and pass the success test", async () => {
    await scenario("api-wrong-shape-achievements");
    const wrong = await list();
    assert.equal(wrong.ok, true);
    assert.ok(!Array.isArray(wrong.titles) && typeof wrong.stats !== "object", "lists and records that are not");
    assert.ok(wrong.data.some((a) => a === null || typeof a !== "object" || !("id" in a)), "items without ids");
    assert.ok(wrong.data.some((a) => a?.requirements_unlocked_count > a?.requirements_count), "progress above its goal");
    assert.ok(wrong.data.some((a) => typeof a?.points === "string"), "counts that are not numbers");

    await scenario("api-wrong-shape-achievements-leaderboard");
    const board = await leaders();
    assert.equal(board.ok, true);
    assert.ok(board.leaders.some((r) => r === null || !("id" in r)), "leaders without ids");
    assert.ok(board.leaders.some((r) => typeof r?.total_achievement_points !== "number" && r?.id !== undefined), "points that are not numbers");
  });
});

// The news list: GET /news, open to everyone. Picture paths of the sample become addresses of this server.
import { absolute } from "./state.mjs";

export const NEWS_ROUTES = [
  [
    "GET",
    "/news",
    ({ state, origin }) => ({ success: true, data: state.news.map((n) => ({ ...n, img_url: absolute(origin, n.img_url) })) }),
    {
      open: true,
      fault: "news",
      wrongShape: { success: true, data: [{ id: 1 }, "x", null, { title: 5, created_at: "not a date", img_url: 3, likes_count: "viele" }] },
    },
  ],
];

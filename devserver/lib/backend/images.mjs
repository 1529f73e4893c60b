// Placeholder pictures for the avatars, news cards and vote banners that the sample data refers to, so that
// the pages have something to load: /avatars/<name>.svg (also under /storage/, where the forum looks for
// uploaded avatars), /images/news/<n>.svg and /images/vote/<n>.svg.

/** A small SVG with a label on a gradient of the given hue. */
export function placeholderSvg(label, hue) {
  const safe = String(label).replace(/[^A-Za-z0-9 ]/g, "").slice(0, 12);
  return `<svg xmlns="http://www.w3.org/2000/svg" width="320" height="180" viewBox="0 0 320 180">
<defs><linearGradient id="g" x1="0" y1="0" x2="1" y2="1"><stop offset="0" stop-color="hsl(${hue},45%,22%)"/><stop offset="1" stop-color="hsl(${(hue + 40) % 360},55%,10%)"/></linearGradient></defs>
<rect width="320" height="180" fill="url(#g)"/>
<text x="160" y="104" font-family="sans-serif" font-size="44" font-weight="700" fill="#c8a030" text-anchor="middle">${safe}</text>
</svg>`;
}

function sendSvg(req, res, svg) {
  res.writeHead(200, { "Content-Type": "image/svg+xml" });
  res.end(req.method === "HEAD" ? undefined : svg);
}

/** @param {import("../router.mjs").Router} router */
export function registerPictures(router) {
  router.on(["GET", "HEAD"], /^(?:\/storage)?\/avatars\/([a-z0-9_-]+)\.svg$/, (req, res, { groups }) => {
    sendSvg(req, res, placeholderSvg(groups[0].slice(0, 1).toUpperCase(), 95));
  });
  router.on(["GET", "HEAD"], /^\/images\/(news|vote)\/(\d+)\.svg$/, (req, res, { groups }) => {
    const hue = (Number(groups[1]) * 47) % 360;
    sendSvg(req, res, placeholderSvg(groups[0] === "news" ? `News ${groups[1]}` : `Vote ${groups[1]}`, hue));
  });
}

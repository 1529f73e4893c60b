// The realm status: GET /status, open to everyone, with the realms of data/backend/status.json.

export const STATUS_ROUTES = [
  [
    "GET",
    "/status",
    ({ state }) => ({ ok: true, data: { realms: state.status } }),
    {
      open: true,
      fault: "status",
      wrongShape: { ok: true, data: { realms: { mop_nebelgrund: null, mop_wolkenbruecke: { name: 5, is_online: "ja", players_online: "viele" }, legion_veltharion: "offline" } } },
    },
  ],
];

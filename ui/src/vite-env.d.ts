/// <reference types="vite/client" />

interface ImportMetaEnv {
  /** Community backend origin, e.g. "https://api.quintara.example" (API base = origin + "/api"). */
  readonly QH_BACKEND_ORIGIN?: string
  /** Community site origin, sent as the Origin header and used for news pages. */
  readonly QH_SITE_ORIGIN?: string
  /** Client file server origin, the base of the download manifests. */
  readonly QH_FILES_ORIGIN?: string
  /** The running launcher version. */
  readonly QH_VERSION?: string
}

interface ImportMeta {
  readonly env: ImportMetaEnv
}

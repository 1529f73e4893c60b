// What the harness (e2e/harness/session.sh) hands to the tests, read with a clear error outside of it.

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set: run the end-to-end tests through e2e/run`);
  return value;
}

export const harness = {
  /** The repository root. */
  get root() { return required("QH_E2E_ROOT"); },
  /** The launcher binary of the test build. */
  get launcher() { return required("QH_E2E_LAUNCHER"); },
  /** WebKitWebDriver's address. */
  get webdriver() { return required("QH_E2E_WEBDRIVER"); },
  /** This run's temporary folder (removed when the run ends). */
  get runDir() { return required("QH_E2E_RUN_DIR"); },
  /** Where screenshots go: artifacts/e2e. */
  get artifacts() { return required("QH_E2E_ARTIFACTS"); },
  /** The devserver's origin, e.g. http://127.0.0.1:18080. */
  get devserver() { return required("QH_E2E_DEVSERVER"); },
  /** The folder the devserver serves under /files/ (tests may write into it). */
  get filesDir() { return required("QH_E2E_FILES_DIR"); },
  /** The JSON-lines file of recorded desktop notifications. */
  get notifications() { return required("QH_E2E_NOTIFICATIONS"); },
  /** The file whose JSON list of strings the notification recorder announces as its capabilities. */
  get notifyCapabilities() { return required("QH_E2E_NOTIFY_CAPABILITIES"); },
};

/** Deployment settings the test build was configured with (CMake cache values). */
export const settings = {
  get realmMop() { return required("QH_REALM_MOP"); },
  get realmLogonOld() { return required("QH_REALM_LOGON_OLD"); },
  get realmLegion() { return required("QH_REALM_LEGION"); },
  get realmLegionOld() { return required("QH_REALM_LEGION_OLD"); },
  get identifier() { return required("QH_IDENTIFIER"); },
  get backendOrigin() { return required("QH_BACKEND_ORIGIN"); },
};

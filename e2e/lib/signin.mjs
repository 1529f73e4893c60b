// Starting the launcher signed in: a token for a sample user from the devserver, stored in the run's keyring
// where the launcher reads it at start.
//
//   const app = useApp({ setup: () => signInAs("demo") });
//   const app = useApp({ setup: () => signInFresh("demo") });   // the same on a freshly reset backend
//
// The launcher reads the keyring once, at start: two launchers signed in as different users are started one
// after the other, each after its own signInAs.
import { devserver } from "./devserver.mjs";
import { storeToken } from "./keyring.mjs";

/** Stores a fresh token for the sample user `user` as the sign-in token; resolves with it. */
export async function signInAs(user) {
  const token = await devserver.tokenFor(user);
  await storeToken(token);
  return token;
}

/**
 * Selects the well-behaved scenario, resets the backend to its sample data (forgetting every token), then stores
 * a fresh token for `user` as the sign-in token; resolves with it.
 */
export async function signInFresh(user) {
  await devserver.selectScenario("default");
  await devserver.resetBackend();
  return signInAs(user);
}

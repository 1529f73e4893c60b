// Starting the launcher signed in: a token for a sample user from the devserver, stored in the run's keyring
// where the launcher reads it at start.
//
//   const app = useApp({ setup: () => signInAs("demo") });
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

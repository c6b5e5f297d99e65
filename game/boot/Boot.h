#pragma once
// Starting the game up to its first playable moment, for the window, the
// screenshot mode, the headless driver and the browser page alike.

namespace chroma::boot {

// Registers the content and loads the main scene, with its first frame run:
// the intro is up and the sign-in waits behind it. The window starts here
// and plays the rest in real time.
void StartMainScene();
// StartMainScene, then runs frames of 1/60 s
// through the intro and the sign-in until it has settled (SignInSettled), at
// most 15 simulated seconds: a script or the player starts in the signed-in
// lobby, or with the sign-in failure alert open.
void BootToSignedInLobby();
// Sign-in has finished: the profile is loaded, or the failure alert is open.
bool SignInSettled();

}  // namespace chroma::boot

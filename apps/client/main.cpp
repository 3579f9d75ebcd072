// skiff-client: runs a game on the framework, headless, until --frames, --seconds, the game's
// own quit or a signal. The client itself is the library skiff_client (Skiff::client once
// installed), so a game with C++ components builds its own client as this same line.
#include "apps/client/ClientRun.h"

int main(int argc, char** argv) { return skiff::client::RunClient(argc, argv); }

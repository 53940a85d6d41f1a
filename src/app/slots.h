#pragma once
// What the layers below the shell reach through it: the editor's and the assistant's pieces
// that mod panels draw, and the server's covers for the picture cache.
namespace app {

void fill_slots();

}  // namespace app

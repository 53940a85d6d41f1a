#pragma once
// The multiplayer rooms of the running mods. The run loop only owns it; the frame UI pumps it.
namespace scripting {

struct RoomsManager {};

}  // namespace scripting

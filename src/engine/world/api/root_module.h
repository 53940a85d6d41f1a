#pragma once
// The root module: the World's script functions that mods call without a module path, and
// the native types they hand out. It is built in fixed steps, each complete before the next;
// the first refused item stops the build with its error. Nothing at run time depends on the
// order, but it decides which of two conflicting items reports the error (the later one).
#include <vector>

#include "base/result.h"
#include "engine/world/api/native_fn.h"
#include "rune/module.h"

namespace engine::world::api {

using RootStep = base::Status (*)(rune::Module& root);

// A new root module with every step installed; it reads nothing of the World. The step of the
// UI types (Panel, Widget, Element, Screen) comes from the caller: their methods belong to the
// mod UI, above the World.
base::Result<rune::Module> register_root_module(RootStep ui_types);

// The root functions of the first table, in order (the other root functions come with the
// steps that install their types).
std::vector<NativeFn> root_functions();

// The steps after the root functions, in installation order. Each adds its items to the
// module under construction and returns the first registration error.
base::Status register_input(rune::Module& root);       // button, action, key, pad, movement, Direction, Button
base::Status register_timers(rune::Module& root);      // after, every, Timer, the Actor motion methods
base::Status register_camera(rune::Module& root);      // camera and the Camera type
// (then the UI types, by the caller's step)
base::Status register_reply_type(rune::Module& root);  // Reply and its methods
base::Status register_sound_type(rune::Module& root);  // Sound and its methods
base::Status register_actor_type(rune::Module& root);  // Actor, its shader/texture setters, its methods
base::Status register_instances_type(rune::Module& root);
base::Status register_mesh_type(rune::Module& root);
base::Status register_light_function(rune::Module& root);  // the root function `light`
base::Status register_light_type(rune::Module& root);
base::Status register_texture_type(rune::Module& root);

// The Actor methods that `register_timers` installs after the Timer methods: walk_to,
// walking, animate, animating and stop, in this order.
std::vector<NativeFn> actor_motion_methods();

}  // namespace engine::world::api

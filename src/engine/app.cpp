/*
 * Fills the world with the time, input and window resources that systems fetch, and runs a stage's
 * systems in order, each under a fresh tick, before applying their queued commands.
 */
#include "engine/app.h"

namespace engine {

App::App(std::filesystem::path assets_root) : assets_(std::move(assets_root)) {
  world_.insert_resource(Time{});
  world_.insert_resource(Keyboard{});
  world_.insert_resource(Mouse{});
  world_.insert_resource(TextInput{});
  world_.insert_resource(Clipboard{});
  world_.insert_resource(PrimaryWindow{});
}

void App::run_stage(std::vector<System>& stage) {
  for (System& system : stage) {
    system.ticks.this_run = world_.advance_tick();
    system.run(*this, system.ticks);
    // Updated only after the run, so that during it last_run still names the system's previous
    // run.
    system.ticks.last_run = system.ticks.this_run;
  }
  commands_.apply();
}

void App::run_startup() { run_stage(startup_); }

void App::update() { run_stage(update_); }

void close_on_escape(Res<Keyboard> keyboard, ResMut<PrimaryWindow> window) {
  if (!window->open) return;
  if (window->close_requested || (window->focused && keyboard->just_pressed(keys::escape))) window.write().open = false;
}

}  // namespace engine

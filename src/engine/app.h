#pragma once
// The application: a world, a startup stage run once and an update stage run
// every frame. Systems are free functions whose parameters say what they use;
// the engine supplies each argument. Systems run one after another in the
// order they were registered, on the calling thread; the entity commands they
// queue are applied together at the end of each stage.
#include <cstdint>
#include <functional>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/assets.h"
#include "engine/commands.h"
#include "engine/input.h"
#include "engine/query.h"
#include "engine/resource.h"
#include "engine/world.h"

namespace engine {

// What a system sees of its own run: the tick of its previous run (0 before
// the first) and of this one.
struct SystemTicks {
  std::uint32_t last_run = 0;
  std::uint32_t this_run = 0;
};

class App;

template <class P>
struct SystemParam;

template <class T>
struct SystemParam<Res<T>> {
  static Res<T> fetch(App& app, const SystemTicks& ticks);
};
template <class T>
struct SystemParam<ResMut<T>> {
  static ResMut<T> fetch(App& app, const SystemTicks& ticks);
};
template <class... C>
struct SystemParam<Query<C...>> {
  static Query<C...> fetch(App& app, const SystemTicks&);
};
template <>
struct SystemParam<Commands> {
  static Commands& fetch(App& app, const SystemTicks&);
};
template <>
struct SystemParam<AssetServer> {
  static AssetServer& fetch(App& app, const SystemTicks&);
};
template <>
struct SystemParam<World> {
  static World& fetch(App& app, const SystemTicks&);
};

class App {
 public:
  // assets_root: the folder the asset server reads from.
  explicit App(std::filesystem::path assets_root);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  World& world() { return world_; }
  Commands& commands() { return commands_; }
  AssetServer& assets() { return assets_; }

  template <class... P>
  void add_startup_system(void (*system)(P...)) {
    startup_.push_back(make_system(system));
  }
  template <class... P>
  void add_system(void (*system)(P...)) {
    update_.push_back(make_system(system));
  }

  // Runs the startup stage once and applies its commands.
  void run_startup();
  // Runs the update stage once and applies its commands.
  void update();
  // The frame loop ends once the primary window has closed.
  bool should_exit() { return !world_.resource<PrimaryWindow>().open; }

 private:
  struct System {
    std::function<void(App&, const SystemTicks&)> run;
    SystemTicks ticks;
  };

  template <class... P>
  System make_system(void (*system)(P...)) {
    return System{[system](App& app, const SystemTicks& ticks) {
                    system(SystemParam<std::remove_cvref_t<P>>::fetch(app, ticks)...);
                  },
                  {}};
  }
  void run_stage(std::vector<System>& stage);

  AssetServer assets_;
  World world_;
  Commands commands_{world_};
  std::vector<System> startup_;
  std::vector<System> update_;
};

template <class T>
Res<T> SystemParam<Res<T>>::fetch(App& app, const SystemTicks& ticks) {
  return Res<T>(app.world().resource_cell<T>(), ticks.last_run);
}
template <class T>
ResMut<T> SystemParam<ResMut<T>>::fetch(App& app, const SystemTicks& ticks) {
  return ResMut<T>(app.world().resource_cell<T>(), ticks.last_run, ticks.this_run);
}
template <class... C>
Query<C...> SystemParam<Query<C...>>::fetch(App& app, const SystemTicks&) {
  return Query<C...>(app.world());
}
inline Commands& SystemParam<Commands>::fetch(App& app, const SystemTicks&) { return app.commands(); }
inline AssetServer& SystemParam<AssetServer>::fetch(App& app, const SystemTicks&) { return app.assets(); }
inline World& SystemParam<World>::fetch(App& app, const SystemTicks&) { return app.world(); }

// The engine's close-on-Escape system: Escape closes the focused window, and
// so does a close request from the window system.
void close_on_escape(Res<Keyboard> keyboard, ResMut<PrimaryWindow> window);

}  // namespace engine

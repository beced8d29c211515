/*
 * Runs a list of scripted steps inside a web view and records a JSON entry, usually with a
 * screenshot, for each. The first finished load starts a loop of callbacks: run_step asks the page
 * for the step's size, size_known resizes the window if one was given, step_done stores the step's
 * answer, and shoot saves the picture, advances the index and calls run_step again. One
 * heap-allocated Tour travels through these callbacks as user data and holds the index and the
 * report. The loop leaves through finish, which writes the report and then queues the window's
 * closing.
 */
#include "shell/window_tour_gtk.h"

#include <fstream>
#include <sstream>

#include <nlohmann/json.hpp>

#include "shell/smoke_support_gtk.h"

namespace vellamir::shell {

namespace {

using nlohmann::ordered_json;

// The helpers every step receives as `t`.
constexpr const char* kHelpers = R"JS(
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const named = (el) => [el.getAttribute('aria-label'), el.textContent.trim()];
const t = {
  pause: sleep,
  async waitFor(predicate, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = predicate();
      if (value) return value;
      if (Date.now() > deadline) throw new Error('Timed out waiting for ' + predicate.toString());
      await sleep(50);
    }
  },
  find(text, selector = '*') {
    const matches = [...document.querySelectorAll(selector)].filter((el) => named(el).includes(text));
    return matches.find((el) => !matches.some((other) => other !== el && el.contains(other))) ?? null;
  },
  waitForText(text, selector) {
    return t.waitFor(() => t.find(text, selector));
  },
  async click(target) {
    const el = typeof target === 'string' ? await t.waitForText(target) : target;
    for (const type of ['pointerdown', 'mousedown', 'pointerup', 'mouseup']) {
      const Event = type.startsWith('pointer') ? PointerEvent : MouseEvent;
      el.dispatchEvent(new Event(type, { bubbles: true, cancelable: true, button: 0, pointerType: 'mouse' }));
    }
    el.click();
  },
  press(key, element = document.activeElement) {
    for (const type of ['keydown', 'keyup']) {
      element.dispatchEvent(new KeyboardEvent(type, { key, bubbles: true, cancelable: true }));
    }
  },
  theme(appearance) {
    document.documentElement.classList.toggle('dark', appearance === 'dark');
  },
  // Until what the step changed is on screen: transitions and animations
  // that end (a dialog opening; not a spinner) have ended, the fonts have
  // loaded, and two frames have been drawn since. A loaded machine takes
  // longer; a fixed pause would catch the page half-way.
  async settle() {
    const ending = document.getAnimations().filter(
      (a) => a.playState === 'running' && a.effect?.getComputedTiming().iterations !== Infinity,
    );
    await Promise.race([Promise.all(ending.map((a) => a.finished.catch(() => {}))), sleep(10000)]);
    await document.fonts.ready;
    for (let frame = 0; frame < 2; frame++) await new Promise((resolve) => requestAnimationFrame(resolve));
  },
};
)JS";

// State shared by the whole callback chain. Each callback schedules at most one successor, so the
// fields need no locking.
struct Tour {
  AppWindow* window = nullptr;
  std::string scenario_path;
  std::string report_path;
  std::string screenshot_dir;
  ordered_json report = ordered_json::object();
  std::string scenario;
  // Index of the step in hand. Between step_done and shoot it is also the index of the newest
  // entry in report["steps"], so the two must advance together.
  int step = 0;
  bool started = false;
};

// A file that cannot be opened gives an empty string rather than an error. The script built from
// it then does not parse, so the first run call answers an error and the tour ends with that in
// its report.
std::string read_file(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void run_step(Tour* tour);

// Runs from the idle queue, so the web view callback that ended the tour has returned before its
// window is closed.
gboolean close_window(gpointer data) {
  auto* tour = static_cast<Tour*>(data);
  gtk_window_close(tour->window->window());
  return G_SOURCE_REMOVE;
}

// Writes the report before the close is queued, because closing may end the program. The step
// count includes a failed step: three good steps end with step at 3, while a failure at index 1 is
// first raised to 2.
void finish(Tour* tour) {
  tour->report["stepCount"] = tour->step;
  write_flat_report(tour->report_path, tour->report);
  g_idle_add(close_window, tour);
}

gboolean shoot(gpointer data) {
  auto* tour = static_cast<Tour*>(data);
  // step_done has just appended this entry, so the index is in range and the entry has a "shot".
  auto& entry = tour->report["steps"][tour->step];
  const std::string path = tour->screenshot_dir + "/window-" + entry["shot"].get<std::string>() + ".png";
  // Merges the screenshot's results into the entry that already holds the shot's name.
  entry.update(save_window_screenshot(tour->window->window(), path));
  // Must come before run_step, which sends the current index to the page.
  ++tour->step;
  run_step(tour);
  return G_SOURCE_REMOVE;
}

// The JSON text a call of the scenario answered, or {"error": …}.
ordered_json call_answer(GObject* view, GAsyncResult* result) {
  // Turns the three possible outcomes into one JSON value: a string answer is parsed, a failed
  // call gives its error message, and a call that succeeded without returning a string gives the
  // fixed text.
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  ordered_json answer = ordered_json::object();
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    answer = ordered_json::parse(text, nullptr, false);
    g_free(text);
  } else {
    answer["error"] = error ? error->message : "the step gave no answer";
  }
  // The message was copied into the answer above, so the error can be released here; clearing a
  // null error does nothing.
  g_clear_error(&error);
  if (value) g_object_unref(value);
  return answer;
}

void step_done(GObject* view, GAsyncResult* result, gpointer data) {
  auto* tour = static_cast<Tour*>(data);
  const ordered_json answer = call_answer(view, result);

  // Checked before the push, so the end marker does not become an entry in the report.
  if (answer.value("done", false)) return finish(tour);
  tour->report["steps"].push_back(answer);
  // JSON.stringify drops undefined values, so a step without a shot name answers {} and ends the
  // tour here too, with no error in its entry.
  if (answer.contains("error") || !answer.contains("shot")) {
    // A step that failed ends the tour; the test reports its error.
    ++tour->step;
    return finish(tour);
  }
  // The page has drawn the step's result (t.settle); this leaves the window
  // time to show that frame.
  g_timeout_add(600, shoot, tour);
}

// Calls the scenario's step `index` in the page: with `mode` "size" it
// answers the size the step asks for ({ size } or {}), with "run" it runs it.
void call_scenario(Tour* tour, const char* mode, GAsyncReadyCallback done) {
  // The scenario is pasted in parentheses so that its array expression becomes a value, and the
  // newline after it keeps a trailing line comment from swallowing the closing bracket. The array
  // is evaluated afresh in each call, twice per step, so state kept inside it does not carry over
  // from one step to the next. With two steps, index 2 answers done in both modes.
  const std::string body = std::string(kHelpers) + "const steps = (\n" + tour->scenario +
                           "\n);\n"
                           "if (index >= steps.length) return JSON.stringify({ done: true });\n"
                           "const step = steps[index];\n"
                           "if (mode === 'size') return JSON.stringify(step.size ? { size: step.size } : {});\n"
                           "try { await step.run(t); await t.settle(); } catch (e) {\n"
                           "  return JSON.stringify({ shot: step.shot, error: String(e && e.message || e) });\n"
                           "}\n"
                           "return JSON.stringify({ shot: step.shot });\n";
  // The dictionary's keys become the variables `index` and `mode` that the script reads.
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&arguments, "{sv}", "index", g_variant_new_int32(tour->step));
  g_variant_builder_add(&arguments, "{sv}", "mode", g_variant_new_string(mode));
  // The length -1 marks the body as null-terminated, and the call takes over the floating variant
  // the builder returns.
  webkit_web_view_call_async_javascript_function(
      tour->window->view(), body.c_str(), -1, g_variant_builder_end(&arguments), nullptr, nullptr, nullptr, done, tour);
}

gboolean run_resized(gpointer data) {
  call_scenario(static_cast<Tour*>(data), "run", step_done);
  return G_SOURCE_REMOVE;
}

// A step may ask for a window size (`size: [width, height]`): the window is
// resized and the page given time to lay itself out again before the step
// runs. Later steps keep that size.
void size_known(GObject* view, GAsyncResult* result, gpointer data) {
  auto* tour = static_cast<Tour*>(data);
  const ordered_json answer = call_answer(view, result);
  const auto size = answer.value("size", ordered_json());
  // Only an array of exactly two integers resizes the window: [800, 600] does, [800.5, 600] does
  // not. A missing size defaults to null and fails the first test.
  if (size.is_array() && size.size() == 2 && size[0].is_number_integer() && size[1].is_number_integer()) {
    gtk_window_resize(tour->window->window(), size[0].get<int>(), size[1].get<int>());
    g_timeout_add(1500, run_resized, tour);
    return;
  }
  // Anything else (no size, the end, an error) the run answers for.
  call_scenario(tour, "run", step_done);
}

void run_step(Tour* tour) { call_scenario(tour, "size", size_known); }

gboolean begin(gpointer data) {
  run_step(static_cast<Tour*>(data));
  return G_SOURCE_REMOVE;
}

// The started flag keeps a later load, such as a step that navigates, from starting a second loop
// on the same Tour.
void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* tour = static_cast<Tour*>(data);
  if (event != WEBKIT_LOAD_FINISHED || tour->started) return;
  tour->started = true;
  tour->report["loaded"] = true;
  // Time for the interface to render and load its fonts.
  g_timeout_add(1500, begin, tour);
}

}  // namespace

// Call this before the page finishes loading, or the signal that starts the tour is missed. Only
// the window's address is kept, so the window must outlive the tour. The scenario is read once,
// here.
void install_window_tour(AppWindow& window, std::string scenario_path, std::string report_path,
                         std::string screenshot_dir) {
  // Lives until the process ends.
  auto* tour = new Tour();
  tour->window = &window;
  tour->scenario_path = std::move(scenario_path);
  tour->report_path = std::move(report_path);
  tour->screenshot_dir = std::move(screenshot_dir);
  tour->scenario = read_file(tour->scenario_path);
  tour->report["scenario"] = tour->scenario_path;
  tour->report["steps"] = ordered_json::array();
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), tour);
}

}  // namespace vellamir::shell

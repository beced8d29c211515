/*
 * Drives the running window through one scripted check and writes down what it saw. The steps form
 * a chain on the GTK main loop: the finished load starts a timer, the timer starts the script in
 * the page, and the script's result leads to the measurements, the screenshot, the shrink, the
 * report and the wait for the close file. Each step schedules the next, so the report appears only
 * if the chain gets that far. One heap object carries the state through the callbacks, which share
 * the main thread and need no lock. A second timer answers the page's prompts meanwhile.
 */
#include "shell/smoke_hook_gtk.h"

#include <nlohmann/json.hpp>

#include "shell/smoke_support_gtk.h"

namespace vellamir::shell {

namespace {

using nlohmann::ordered_json;

// Runs in the page as the body of an async function. Each call goes through
// the page's real bridge: the "vellamir" message handler and
// window.__vellamirResolve; ids far above the page's own keep them apart.
constexpr const char* kPageChecks = R"JS(
const call = (id, cmd, args) => new Promise((resolve) => {
  const previous = window.__vellamirResolve;
  const restore = () => { window.__vellamirResolve = previous; };
  const timer = setTimeout(() => { restore(); resolve({ timeout: true }); }, 10000);
  window.__vellamirResolve = (rid, ok, value) => {
    if (rid !== id) { if (previous) previous(rid, ok, value); return; }
    clearTimeout(timer);
    restore();
    resolve({ ok, value });
  };
  window.webkit.messageHandlers.vellamir.postMessage(JSON.stringify({ id, cmd, args }));
});
const storage = () => {
  try {
    localStorage.setItem('vellamir.smoke', '1');
    const ok = localStorage.getItem('vellamir.smoke') === '1';
    localStorage.removeItem('vellamir.smoke');
    return ok;
  } catch (e) { return String(e); }
};
const r = {};
r.transport = window.__VELLAMIR_TRANSPORT__ ?? null;
r.themeHint = window.__VELLAMIR_THEME_HINT__ ?? null;
r.darkAtDocumentEnd = window.__vellamirSmokeDarkAtEnd ?? null;
r.threadInfo = await call(900000001, 'thread_info', {});
r.inspectMissing = await call(900000002, 'inspect_project', { path: '/nonexistent-vellamir-smoke' });
r.refused = await call(900000003, 'window.close', {});
r.shellVersion = await call(900000004, 'app.shellVersion', {});
// A scan on the blocking pool: its progress events, sent from worker
// threads, must all arrive before its answer and in order.
const events = [];
const previousEvent = window.__vellamirEvent;
window.__vellamirEvent = (name, payload) => {
  events.push({ name, payload });
  if (previousEvent) previousEvent(name, payload);
};
const scan = await call(900000005, 'scan', {
  source, target, scope: { folders: ['Assets'], includeRootFiles: false }, opId: 900001, threads: 2 });
window.__vellamirEvent = previousEvent;
r.scan = { ok: scan.ok, error: scan.ok ? null : scan.value, events: events.length,
  names: [...new Set(events.map((e) => e.name))].join(','),
  ownOpId: events.every((e) => e.payload.opId === 900001),
  firstPhase: events.length ? events[0].payload.phase : null,
  lastPhase: events.length ? events[events.length - 1].payload.phase : null };
r.title = document.title;
r.text = document.body ? document.body.innerText.slice(0, 400) : '';
r.bodyFont = document.body ? getComputedStyle(document.body).fontFamily : '';
r.geistFacesLoaded = document.fonts ? [...document.fonts].filter((f) => f.family.includes('Geist') && f.status === 'loaded').length : 0;
r.localStorage = storage();
// The page's own prompts become native message boxes; the hook answers
// them (OK) and records what they showed.
r.confirmAnswer = confirm('Vellamir smoke: confirm');
alert('Vellamir smoke: alert');
r.alertReturned = true;
// Leaving the app is refused: the page and this script stay.
const before = location.href;
location.assign('https://example.invalid/');
await new Promise((resolve) => setTimeout(resolve, 1000));
r.stayedAfterNavigation = location.href === before;
return JSON.stringify(r);
)JS";

// Passed to the callbacks as their data pointer. The window is borrowed and must outlive the
// chain, since later steps reach through it. The first three members are set by position in
// install_smoke_hook, so their order matters.
struct SmokeRun {
  AppWindow* window;
  std::string report_path;
  std::string screenshot_path;
  ordered_json report = ordered_json::object();
  // Set at the first finished load, so that a later one cannot start a second round on the same
  // report.
  bool started = false;
  // Ends the prompt timer. Until the script's result is in, another prompt may come up and hold
  // the script.
  bool page_checked = false;
};

ordered_json size_of(GtkWindow* window) {
  int width = 0, height = 0;
  gtk_window_get_size(window, &width, &height);
  return {{"width", width}, {"height", height}};
}

// Needs a realized window, because the GDK calls work on its GDK window, and has to run before the
// shrink changes the size.
void record_geometry(SmokeRun* run) {
  GtkWindow* window = run->window->window();
  run->report["size"] = size_of(window);
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  int x = 0, y = 0;
  gdk_window_get_origin(gdk, &x, &y);
  run->report["position"] = {{"x", x}, {"y", y}};
  GdkRectangle screen;
  // This is the monitor the window is on, not the whole desktop: with two monitors 1920 wide side
  // by side, the width is 1920 and not 3840.
  gdk_monitor_get_geometry(gdk_display_get_monitor_at_window(gdk_window_get_display(gdk), gdk), &screen);
  run->report["screen"] = {{"width", screen.width}, {"height", screen.height}};
  run->report["title"] = gtk_window_get_title(window);
  // GTK gives null for a window without a role, and a JSON string cannot be built from a null
  // pointer.
  run->report["role"] = gtk_window_get_role(window) ? gtk_window_get_role(window) : "";
  // gboolean is an int, so without the casts the report would hold 1 and 0 instead of true and
  // false.
  run->report["resizable"] = static_cast<bool>(gtk_window_get_resizable(window));
  run->report["decorated"] = static_cast<bool>(gtk_window_get_decorated(window));
  run->report["visible"] = static_cast<bool>(gtk_widget_get_visible(GTK_WIDGET(window)));
  run->report["focused"] = static_cast<bool>(gtk_window_is_active(window));
}

gboolean wait_for_close(gpointer data) {
  auto* run = static_cast<SmokeRun*>(data);
  // Looks again at every tick until the file exists; the report /tmp/run.json waits for
  // /tmp/run.json.close.
  if (!g_file_test((run->report_path + ".close").c_str(), G_FILE_TEST_EXISTS)) return G_SOURCE_CONTINUE;
  // What a click on the close button does: a delete event, then destroy.
  gtk_window_close(run->window->window());
  return G_SOURCE_REMOVE;
}

gboolean after_shrink(gpointer data) {
  auto* run = static_cast<SmokeRun*>(data);
  // A window cannot shrink below what its content needs: if that is 400 by 300, this records 400
  // by 300 and not 100 by 100.
  run->report["afterShrinkTo100x100"] = size_of(run->window->window());
  // Everything has been gathered by now. Writing before the wait lets the test read the report
  // while the window is still open.
  write_flat_report(run->report_path, run->report);
  g_timeout_add(100, wait_for_close, run);
  return G_SOURCE_REMOVE;
}

void page_checked(GObject* view, GAsyncResult* result, gpointer data) {
  auto* run = static_cast<SmokeRun*>(data);
  // Set whatever the result, so the prompt timer also stops after a script that failed.
  run->page_checked = true;
  GError* error = nullptr;
  JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value != nullptr && jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    // With exceptions turned off, unreadable text gives a discarded value, so nothing is thrown
    // through GLib's C frames.
    run->report["page"] = ordered_json::parse(text, nullptr, false);
    g_free(text);
  } else {
    run->report["page"] = {{"error", error ? error->message : "no result"}};
  }
  // Both results are owned here. g_clear_error accepts a null error, while g_object_unref needs an
  // object.
  g_clear_error(&error);
  if (value) g_object_unref(value);

  record_geometry(run);
  run->report["screenshot"] = save_window_screenshot(run->window->window(), run->screenshot_path);
  gtk_window_resize(run->window->window(), 100, 100);
  // A resize is a request that the window manager and the layout carry out later, so reading the
  // size at once could still give the old one.
  g_timeout_add(1000, after_shrink, run);
}

// Answers the page's prompts with OK, as a user would, and records them.
gboolean answer_prompts(gpointer data) {
  auto* run = static_cast<SmokeRun*>(data);
  // The caller owns the list but not the windows in it, so only the list is freed below.
  GList* windows = gtk_window_list_toplevels();
  for (GList* item = windows; item != nullptr; item = item->next) {
    if (!GTK_IS_MESSAGE_DIALOG(item->data) || !gtk_widget_get_visible(GTK_WIDGET(item->data))) continue;
    auto* dialog = GTK_MESSAGE_DIALOG(item->data);
    char* text = nullptr;
    GtkMessageType type = GTK_MESSAGE_OTHER;
    g_object_get(dialog, "text", &text, "message-type", &type, nullptr);
    ordered_json prompt = {{"title", gtk_window_get_title(GTK_WINDOW(dialog))},
                           {"text", text ? text : ""},
                           {"question", type == GTK_MESSAGE_QUESTION},
                           {"modal", static_cast<bool>(gtk_window_get_modal(GTK_WINDOW(dialog)))}};
    g_free(text);
    // Recorded before the response, which may destroy the dialog.
    run->report["prompts"].push_back(std::move(prompt));
    gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_OK);
  }
  g_list_free(windows);
  return run->page_checked ? G_SOURCE_REMOVE : G_SOURCE_CONTINUE;
}

// Starts the prompt timer before the script, because confirm() and alert() hold the script until
// they are answered.
gboolean check_page(gpointer data) {
  auto* run = static_cast<SmokeRun*>(data);
  // Created up front so that the report has this key even when no prompt appears.
  run->report["prompts"] = ordered_json::array();
  g_timeout_add(100, answer_prompts, run);
  // Two folders the test prepared beside the report.
  std::string folder = run->report_path.substr(0, run->report_path.find_last_of('/') + 1);
  GVariantBuilder arguments;
  g_variant_builder_init(&arguments, G_VARIANT_TYPE("a{sv}"));
  // The folder is the report's path up to its last slash: /tmp/run/report.json gives
  // /tmp/run/scan-source. Without a slash, npos plus one wraps to 0 and the names stay relative to
  // the working directory. The keys become the script's variables.
  g_variant_builder_add(&arguments, "{sv}", "source", g_variant_new_string((folder + "scan-source").c_str()));
  g_variant_builder_add(&arguments, "{sv}", "target", g_variant_new_string((folder + "scan-target").c_str()));
  // The length -1 means the text ends at its NUL, and the null world is the page's own, where the
  // bridge's functions live. The script makes five calls in turn, each waiting up to 10 seconds,
  // so the result can take more than 50 seconds.
  webkit_web_view_call_async_javascript_function(run->window->view(), kPageChecks, -1,
                                                 g_variant_builder_end(&arguments), nullptr, nullptr, nullptr,
                                                 page_checked, run);
  return G_SOURCE_REMOVE;
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* run = static_cast<SmokeRun*>(data);
  // WebKit also reports a load as finished after it failed, so loaded and loadFailed can stand in
  // the same report.
  if (event != WEBKIT_LOAD_FINISHED || run->started) return;
  run->started = true;
  run->report["loaded"] = true;
  // Time for the interface to render and load its fonts.
  g_timeout_add(2000, check_page, run);
}

gboolean on_load_failed(WebKitWebView*, WebKitLoadEvent, char* uri, GError* error, gpointer data) {
  auto* run = static_cast<SmokeRun*>(data);
  run->report["loadFailed"] = {{"uri", uri}, {"error", error->message}};
  // FALSE leaves the failure to WebKit's own handling, such as its error page.
  return FALSE;
}

}  // namespace

void install_smoke_hook(AppWindow& window, std::string report_path, std::string screenshot_path) {
  // Lives until the process ends.
  auto* run = new SmokeRun{&window, std::move(report_path), std::move(screenshot_path)};
  // The theme the page has when its document is parsed, before the
  // interface has loaded any settings.
  WebKitUserScript* probe = webkit_user_script_new(
      "window.__vellamirSmokeDarkAtEnd = document.documentElement.classList.contains('dark');",
      WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END, nullptr, nullptr);
  // The script is injected only into documents loaded afterwards, so the hook has to be installed
  // before the page loads. The manager keeps its own reference, which is why this one can be
  // dropped.
  webkit_user_content_manager_add_script(webkit_web_view_get_user_content_manager(window.view()), probe);
  webkit_user_script_unref(probe);
  g_signal_connect(window.view(), "load-changed", G_CALLBACK(on_load_changed), run);
  g_signal_connect(window.view(), "load-failed", G_CALLBACK(on_load_failed), run);
}

}  // namespace vellamir::shell

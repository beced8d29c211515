/*
 * Shows the interface as a web page in a WebKitGTK view that fills one GTK window. The constructor
 * wires the view's signals first and loads the page last: navigation is judged by
 * decide_navigation, script messages and committed loads go to the PageChannel, and the page's
 * alerts and confirms become native boxes. Closing the window and destroying the AppWindow both
 * end in on_destroy, which cuts the channel and the dialogs loose, clears the pointers and quits
 * the main loop. GtkWindowControl works on the same window through the pointer given to attach.
 */
#include "shell/app_window_gtk.h"

#include <cstdio>

#include "lib/identity.h"
#include "shell/asset_scheme_gtk.h"
#include "shell/desktop_opener_gtk.h"
#include "shell/navigation_rules.h"
#include "shell/page_scripts.h"

namespace vellamir::shell {

namespace {

constexpr const char* kMessageHandler = "vellamir";

// --- GtkWindowControl helpers -------------------------------------------------

void set_prefer_dark(bool dark) {
  g_object_set(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", dark ? TRUE : FALSE, nullptr);
}

bool prefers_dark() {
  // g_object_get writes a whole gboolean, which is an int, so a C++ bool would be too small to
  // receive it.
  gboolean dark = FALSE;
  g_object_get(gtk_settings_get_default(), "gtk-application-prefer-dark-theme", &dark, nullptr);
  return dark;
}

// --- navigation ---------------------------------------------------------------

NavigationRequest describe(WebKitNavigationAction* action, bool new_window) {
  NavigationRequest r;
  r.uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  r.new_window = new_window;
  r.link_click = webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  r.mouse_button = webkit_navigation_action_get_mouse_button(action);
  guint modifiers = webkit_navigation_action_get_modifiers(action);
  r.ctrl = modifiers & GDK_CONTROL_MASK;
  r.shift = modifiers & GDK_SHIFT_MASK;
  r.alt = modifiers & GDK_MOD1_MASK;
  // Either the Meta or the Super modifier counts as meta.
  r.meta = modifiers & (GDK_META_MASK | GDK_SUPER_MASK);
  return r;
}

gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  // A response decision is of another class, so it has to leave before the cast below, which fits
  // only the two navigation types.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;  // WebKit's own handling
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  NavigationRequest request = describe(webkit_navigation_policy_decision_get_navigation_action(navigation),
                                       type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION);
  switch (decide_navigation(request)) {
    case NavigationVerdict::kAllow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::kOpenInBrowser:
      // The view must drop the navigation itself, or the page would be replaced by the one that
      // opens outside.
      webkit_policy_decision_ignore(decision);
      open_in_default_handler(request.uri);
      break;
    case NavigationVerdict::kRefuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  // TRUE tells WebKit that the decision has been made here, so each verdict above has to use or
  // ignore it.
  return TRUE;
}

// --- the page's alert and confirm as native message boxes -----------------------

gboolean on_script_dialog(WebKitWebView* view, WebKitScriptDialog* dialog, gpointer) {
  GtkWindow* parent = GTK_WINDOW(gtk_widget_get_toplevel(GTK_WIDGET(view)));
  const std::string text = webkit_script_dialog_get_message(dialog);
  switch (webkit_script_dialog_get_dialog_type(dialog)) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      // The box answers after this handler has returned. The extra reference keeps the dialog
      // alive until then, and the page's script stays blocked until the callback closes it; the
      // unref there pairs with this ref.
      webkit_script_dialog_ref(dialog);
      show_message_box(parent, identity::kProductName, text, MessageKind::kInfo, [dialog] {
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
      });
      return TRUE;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      webkit_script_dialog_ref(dialog);
      show_confirm_box(parent, identity::kProductName, text, [dialog](bool ok) {
        // The answer has to be set before the close, which is what lets the script continue with
        // it.
        webkit_script_dialog_confirm_set_confirmed(dialog, ok);
        webkit_script_dialog_close(dialog);
        webkit_script_dialog_unref(dialog);
      });
      return TRUE;
    default:
      return FALSE;  // prompt: WebKit's own dialog
  }
}

// --- page lifecycle -------------------------------------------------------------

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer channel) {
  // A commit means that a new document has replaced the old one. This also happens on the reload
  // after a crashed web process, so the channel hears of that page too.
  if (event == WEBKIT_LOAD_COMMITTED) static_cast<PageChannel*>(channel)->page_committed();
}

void on_web_process_terminated(WebKitWebView* view, WebKitWebProcessTerminationReason reason, gpointer) {
  std::fprintf(stderr, "vellamir: the web view's process ended (%s); reloading the interface\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "out of memory");
  // The content manager belongs to this process and keeps its user script, so the reloaded page
  // gets the theme hint and the project again.
  webkit_web_view_load_uri(view, std::string(kAppIndexUri).c_str());
}

void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer channel) {
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  // A string is passed on as it is, since JSON would put quotes around it; other values are
  // serialised. A value JSON cannot express, such as undefined, gives null and is dropped. Both
  // calls return a string that must be freed here.
  char* text = jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  if (text == nullptr) return;
  static_cast<PageChannel*>(channel)->handle_message(text);
  g_free(text);
}

// The page background before the interface paints, matching its themes.
void set_background(WebKitWebView* view, const std::optional<std::string>& hint) {
  // "dark" and "light" decide by themselves; no hint, or any other text, falls back to the GTK
  // setting.
  bool dark = hint == "dark" || (hint != "light" && prefers_dark());
  GdkRGBA color;
  gdk_rgba_parse(&color, dark ? "#090a0c" : "#f9fafb");
  webkit_web_view_set_background_color(view, &color);
}

}  // namespace

// --- GtkWindowControl -------------------------------------------------------------

void GtkWindowControl::attach(GtkWindow* window) {
  window_ = window;
  // Saved now because set_theme overwrites the very setting this reads. Without the copy, going
  // back to the system's choice would be impossible, so attach has to come before the first
  // set_theme.
  system_prefers_dark_ = prefers_dark();
}

std::string GtkWindowControl::title() {
  const char* title = window_ ? gtk_window_get_title(window_) : nullptr;
  return title ? title : identity::kProductName;
}

void GtkWindowControl::set_title(const std::string& title) {
  if (window_) gtk_window_set_title(window_, title.c_str());
}

void GtkWindowControl::set_theme(std::optional<Theme> theme) {
  // No theme means following the system as it was when attach ran.
  set_prefer_dark(theme ? *theme == Theme::kDark : system_prefers_dark_);
}

WindowControl::Size GtkWindowControl::inner_size() {
  if (!window_) return {kWindowWidth, kWindowHeight};
  int width = 0, height = 0;
  gtk_window_get_size(window_, &width, &height);
  return {width, height};
}

// --- AppWindow ----------------------------------------------------------------------

AppWindow::AppWindow(Dispatcher& dispatcher, std::shared_ptr<PageChannel> channel,
                     std::shared_ptr<NativeDialogs> dialogs, const std::optional<std::string>& theme_hint,
                     std::optional<std::string> open_project)
    : channel_(std::move(channel)), dialogs_(std::move(dialogs)), open_project_(std::move(open_project)) {
  WebKitWebContext* context = webkit_web_context_get_default();
  register_app_scheme(context);

  content_ = webkit_user_content_manager_new();
  // Connected before the handler is registered, so no message can arrive unheard. The signal gets
  // a bare pointer, which holds because channel_ shares ownership.
  g_signal_connect(content_, (std::string("script-message-received::") + kMessageHandler).c_str(),
                   G_CALLBACK(on_script_message), channel_.get());
  webkit_user_content_manager_register_script_message_handler(content_, kMessageHandler);

  // The content manager can only be given to a view at its creation, hence g_object_new with
  // properties.
  view_ = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content_, nullptr));
  WebKitSettings* settings = webkit_web_view_get_settings(view_);
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  // Needs content_ and view_, and has to come before the load below so that the first document
  // already runs the script.
  set_theme_hint(theme_hint);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), nullptr);
  g_signal_connect(view_, "script-dialog", G_CALLBACK(on_script_dialog), nullptr);
  g_signal_connect(view_, "load-changed", G_CALLBACK(on_load_changed), channel_.get());
  g_signal_connect(view_, "web-process-terminated", G_CALLBACK(on_web_process_terminated), nullptr);
  // The minimum size lives on the content, so GTK clamps every resize and
  // tells the window manager through the size hints.
  gtk_widget_set_size_request(GTK_WIDGET(view_), kWindowMinWidth, kWindowMinHeight);

  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, identity::kProductName);
  gtk_window_set_role(window_, kWindowLabel);
  gtk_window_set_default_size(window_, kWindowWidth, kWindowHeight);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window_, TRUE);
  gtk_window_set_decorated(window_, TRUE);
  // The container takes over the view's floating reference, so the view goes when the window does
  // and is not released separately.
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // The channel is attached before the page starts loading, so it is ready for the page's first
  // message.
  channel_->attach(view_, &dispatcher);
  dialogs_->set_parent(window_);
  webkit_web_view_load_uri(view_, std::string(kAppIndexUri).c_str());
}

AppWindow::~AppWindow() {
  // Destroying the window emits "destroy" and so runs on_destroy. If the user has already closed
  // it, window_ is null and that is not repeated.
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
  g_clear_object(&content_);
}

void AppWindow::on_destroy(GtkWidget*, gpointer data) {
  auto* self = static_cast<AppWindow*>(data);
  self->channel_->detach();
  self->dialogs_->close_all();
  self->window_ = nullptr;
  self->view_ = nullptr;
  gtk_main_quit();
}

void AppWindow::show() {
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

void AppWindow::set_theme_hint(const std::optional<std::string>& hint) {
  // Once the window is closed there is no view left to change.
  if (view_ == nullptr) return;
  // Removing the old script first leaves just one, so the project has to be passed again with
  // every hint. The new script runs in the next document loaded; of the page now shown, only the
  // view's background changes at once.
  webkit_user_content_manager_remove_all_scripts(content_);
  WebKitUserScript* script =
      webkit_user_script_new(document_start_script(hint, open_project_).c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content_, script);
  webkit_user_script_unref(script);
  set_background(view_, hint);
}

}  // namespace vellamir::shell

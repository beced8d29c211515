/*
 * Turns a live window into a PNG with a few facts about it, and a JSON report into a file that
 * appears whole.
 */
#include "shell/smoke_support_gtk.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <unordered_set>

namespace vellamir::shell {

namespace {

size_t count_colours(GdkPixbuf* shot) {
  std::unordered_set<uint32_t> colours;
  // Rows may be padded, so they are stepped by stride: 101 pixels of 3 bytes take 303, and the
  // next row may start at 304. A fourth channel, alpha, is left out of the colour.
  const int channels = gdk_pixbuf_get_n_channels(shot), stride = gdk_pixbuf_get_rowstride(shot);
  const guchar* pixels = gdk_pixbuf_read_pixels(shot);
  for (int row = 0; row < gdk_pixbuf_get_height(shot); ++row) {
    for (int col = 0; col < gdk_pixbuf_get_width(shot); ++col) {
      const guchar* p = pixels + row * stride + col * channels;
      colours.insert(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
  }
  return colours.size();
}

}  // namespace

nlohmann::ordered_json save_window_screenshot(GtkWindow* window, const std::string& path) {
  GdkWindow* gdk = gtk_widget_get_window(GTK_WIDGET(window));
  GdkPixbuf* shot =
      gdk ? gdk_pixbuf_get_from_window(gdk, 0, 0, gdk_window_get_width(gdk), gdk_window_get_height(gdk)) : nullptr;
  // A window that is not realized has no GDK window and ends here too, without size or colours.
  if (shot == nullptr) return {{"path", path}, {"saved", false}, {"error", "the window could not be read"}};
  GError* error = nullptr;
  bool saved = gdk_pixbuf_save(shot, path.c_str(), "png", &error, nullptr);
  nlohmann::ordered_json result = {{"path", path},
                                   {"saved", saved},
                                   {"width", gdk_pixbuf_get_width(shot)},
                                   {"height", gdk_pixbuf_get_height(shot)},
                                   {"colours", count_colours(shot)}};
  if (error) result["error"] = error->message;
  g_clear_error(&error);
  g_object_unref(shot);
  return result;
}

void write_flat_report(const std::string& path, const nlohmann::ordered_json& report) {
  const std::string temporary = path + ".tmp";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << report.flatten().dump(2) << "\n";
  }
  // The stream has been closed by the block above, so the rename puts a fully written file in
  // place of the old one.
  std::rename(temporary.c_str(), path.c_str());
}

}  // namespace vellamir::shell

#include "shell/asset_scheme_gtk.h"

#include "shell/asset_table.h"
#include "shell/navigation_rules.h"

namespace vellamir::shell {

namespace {

void refuse(WebKitURISchemeRequest* request, const char* uri) {
  GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "%s is not part of the interface", uri);
  webkit_uri_scheme_request_finish_error(request, error);
  g_error_free(error);
}

void serve(WebKitURISchemeRequest* request, gpointer) {
  const char* uri = webkit_uri_scheme_request_get_uri(request);
  // Only vellamir://app/... names the interface.
  if (!is_app_uri(uri)) return refuse(request, uri);
  auto asset = AssetTable::embedded().find(webkit_uri_scheme_request_get_path(request));
  if (!asset) return refuse(request, uri);

  // Read before the move below, which leaves the asset's string with an unspecified size.
  const gsize size = asset->content.size();
  auto* content = new std::string(std::move(asset->content));
  // The stream may be read after this function has returned, so the bytes own the heap string and
  // delete it when their last reference goes. The unrefs below drop only the references taken
  // here.
  GBytes* bytes = g_bytes_new_with_free_func(
      content->data(), size, [](gpointer p) { delete static_cast<std::string*>(p); }, content);
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(size));
  webkit_uri_scheme_response_set_content_type(response, asset->mime_type.c_str());
  webkit_uri_scheme_response_set_status(response, 200, "OK");
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

}  // namespace

void register_app_scheme(WebKitWebContext* context) {
  webkit_web_context_register_uri_scheme(context, kAppScheme, serve, nullptr, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, kAppScheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, kAppScheme);
}

}  // namespace vellamir::shell

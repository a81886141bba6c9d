#include "editor/x11/portal_x11.h"

#include <dbus/dbus.h>
#include <dlfcn.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "editor/x11/desktop_x11.h"

namespace bass {

namespace {

constexpr const char* kPortalName = "org.freedesktop.portal.Desktop";
constexpr const char* kPortalPath = "/org/freedesktop/portal/desktop";
constexpr const char* kFileChooser = "org.freedesktop.portal.FileChooser";
constexpr const char* kRequest = "org.freedesktop.portal.Request";
constexpr const char* kBusName = "org.freedesktop.DBus";
constexpr int kIdleMilliseconds = 50;
// The portal's answers in its Response signal.
constexpr uint32_t kResponseSuccess = 0;
constexpr uint32_t kResponseCancelled = 1;

// The libdbus functions used here, looked up once in libdbus-1.so.3 when it is present. The
// library stays loaded: it keeps process-wide state that the host may share.
struct DBusLibrary {
  bool loaded = false;
#define VORNBASS_DBUS_FUNCTIONS(X)                                                                        \
  X(dbus_error_init) X(dbus_error_free) X(dbus_error_is_set) X(dbus_connection_open_private)              \
  X(dbus_bus_register) X(dbus_bus_get_unique_name) X(dbus_bus_add_match)                                  \
  X(dbus_connection_set_exit_on_disconnect) X(dbus_connection_close) X(dbus_connection_unref)             \
  X(dbus_connection_send) X(dbus_connection_flush) X(dbus_connection_read_write)                          \
  X(dbus_connection_pop_message) X(dbus_connection_get_unix_fd) X(dbus_message_new_method_call)           \
  X(dbus_message_unref) X(dbus_message_get_type) X(dbus_message_get_reply_serial) X(dbus_message_get_sender) \
  X(dbus_message_get_path) X(dbus_message_is_signal) X(dbus_message_iter_init)                            \
  X(dbus_message_iter_init_append) X(dbus_message_iter_append_basic) X(dbus_message_iter_append_fixed_array) \
  X(dbus_message_iter_open_container) X(dbus_message_iter_close_container) X(dbus_message_iter_get_arg_type) \
  X(dbus_message_iter_get_basic) X(dbus_message_iter_next) X(dbus_message_iter_recurse)
#define VORNBASS_DBUS_POINTER(name) decltype(&::name) name = nullptr;
  VORNBASS_DBUS_FUNCTIONS(VORNBASS_DBUS_POINTER)
#undef VORNBASS_DBUS_POINTER
};

DBusLibrary loadDBusLibrary() {
  DBusLibrary library;
  void* handle = dlopen("libdbus-1.so.3", RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) return library;
  bool all = true;
#define VORNBASS_DBUS_LOOKUP(name)                                              \
  library.name = reinterpret_cast<decltype(&::name)>(dlsym(handle, #name)); \
  all = all && library.name != nullptr;
  VORNBASS_DBUS_FUNCTIONS(VORNBASS_DBUS_LOOKUP)
#undef VORNBASS_DBUS_LOOKUP
  library.loaded = all;
  return library;
}

const DBusLibrary& dbusLibrary() {
  static const DBusLibrary library = loadDBusLibrary();
  return library;
}

// A private connection to the session bus, closed on every path. Private, so the host's own
// use of the bus (if any) is not disturbed; it never exits the process when the bus goes away.
class SessionConnection {
 public:
  SessionConnection(const DBusLibrary& dbus, const char* address) : dbus(dbus) {
    DBusError error;
    dbus.dbus_error_init(&error);
    connection = dbus.dbus_connection_open_private(address, &error);
    if (connection != nullptr) {
      dbus.dbus_connection_set_exit_on_disconnect(connection, FALSE);
      if (!dbus.dbus_bus_register(connection, &error)) close();
    }
    dbus.dbus_error_free(&error);
  }
  ~SessionConnection() { close(); }
  SessionConnection(const SessionConnection&) = delete;
  SessionConnection& operator=(const SessionConnection&) = delete;

  DBusConnection* get() const { return connection; }

 private:
  void close() {
    if (connection == nullptr) return;
    dbus.dbus_connection_close(connection);
    dbus.dbus_connection_unref(connection);
    connection = nullptr;
  }

  const DBusLibrary& dbus;
  DBusConnection* connection = nullptr;
};

struct MessageRef {
  const DBusLibrary& dbus;
  DBusMessage* message;
  ~MessageRef() {
    if (message != nullptr) dbus.dbus_message_unref(message);
  }
};

// Builds the call's arguments: parent window, title and the options dictionary.
class ArgumentWriter {
 public:
  ArgumentWriter(const DBusLibrary& dbus, DBusMessage* message) : dbus(dbus) {
    dbus.dbus_message_iter_init_append(message, &top);
  }
  bool string(DBusMessageIter* into, const std::string& text) {
    const char* value = text.c_str();
    return dbus.dbus_message_iter_append_basic(into, DBUS_TYPE_STRING, &value) != 0;
  }
  DBusMessageIter* root() { return &top; }
  const DBusLibrary& dbus;

 private:
  DBusMessageIter top{};
};

// One "key": variant entry of an a{sv} dictionary; fill appends the variant's value.
template <class Fill>
bool appendOption(ArgumentWriter& writer, DBusMessageIter* dictionary, const char* key, const char* signature,
                  Fill&& fill) {
  const DBusLibrary& dbus = writer.dbus;
  DBusMessageIter entry{};
  DBusMessageIter variant{};
  if (!dbus.dbus_message_iter_open_container(dictionary, DBUS_TYPE_DICT_ENTRY, nullptr, &entry)) return false;
  bool ok = writer.string(&entry, key) &&
            dbus.dbus_message_iter_open_container(&entry, DBUS_TYPE_VARIANT, signature, &variant) != 0;
  ok = ok && fill(&variant);
  ok = ok && dbus.dbus_message_iter_close_container(&entry, &variant) != 0;
  return dbus.dbus_message_iter_close_container(dictionary, &entry) != 0 && ok;
}

bool appendBytes(const DBusLibrary& dbus, DBusMessageIter* into, const std::string& bytes) {
  // The portal takes paths as NUL-terminated byte arrays.
  DBusMessageIter array{};
  if (!dbus.dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE_AS_STRING, &array)) return false;
  const char* data = bytes.c_str();
  const bool ok =
      dbus.dbus_message_iter_append_fixed_array(&array, DBUS_TYPE_BYTE, &data, static_cast<int>(bytes.size() + 1)) != 0;
  return dbus.dbus_message_iter_close_container(into, &array) != 0 && ok;
}

bool appendFilters(ArgumentWriter& writer, DBusMessageIter* into, const FileDialogRequest& request) {
  // a(sa(us)): one filter, the glob pattern kind 0.
  const DBusLibrary& dbus = writer.dbus;
  DBusMessageIter filters{};
  DBusMessageIter filter{};
  DBusMessageIter patterns{};
  DBusMessageIter pattern{};
  const std::string glob = "*." + request.extension;
  const std::string name = request.filterName + " (" + glob + ")";
  const dbus_uint32_t globKind = 0;
  bool ok = dbus.dbus_message_iter_open_container(into, DBUS_TYPE_ARRAY, "(sa(us))", &filters) != 0;
  ok = ok && dbus.dbus_message_iter_open_container(&filters, DBUS_TYPE_STRUCT, nullptr, &filter) != 0;
  ok = ok && writer.string(&filter, name);
  ok = ok && dbus.dbus_message_iter_open_container(&filter, DBUS_TYPE_ARRAY, "(us)", &patterns) != 0;
  ok = ok && dbus.dbus_message_iter_open_container(&patterns, DBUS_TYPE_STRUCT, nullptr, &pattern) != 0;
  ok = ok && dbus.dbus_message_iter_append_basic(&pattern, DBUS_TYPE_UINT32, &globKind) != 0;
  ok = ok && writer.string(&pattern, glob);
  ok = ok && dbus.dbus_message_iter_close_container(&patterns, &pattern) != 0;
  ok = ok && dbus.dbus_message_iter_close_container(&filter, &patterns) != 0;
  ok = ok && dbus.dbus_message_iter_close_container(&filters, &filter) != 0;
  return ok && dbus.dbus_message_iter_close_container(into, &filters) != 0;
}

bool appendArguments(const DBusLibrary& dbus, DBusMessage* call, const FileDialogRequest& request,
                     const std::string& parentWindow, const std::string& token) {
  ArgumentWriter writer(dbus, call);
  DBusMessageIter options{};
  bool ok = writer.string(writer.root(), parentWindow) &&
            writer.string(writer.root(), request.title) &&
            dbus.dbus_message_iter_open_container(writer.root(), DBUS_TYPE_ARRAY, "{sv}", &options) != 0;
  if (!ok) return false;
  const dbus_bool_t modal = TRUE;
  ok = appendOption(writer, &options, "handle_token", "s", [&](DBusMessageIter* v) { return writer.string(v, token); });
  ok = ok && appendOption(writer, &options, "modal", "b", [&](DBusMessageIter* v) {
         return dbus.dbus_message_iter_append_basic(v, DBUS_TYPE_BOOLEAN, &modal) != 0;
       });
  ok = ok && appendOption(writer, &options, "filters", "a(sa(us))",
                          [&](DBusMessageIter* v) { return appendFilters(writer, v, request); });
  if (request.save) {
    ok = ok && appendOption(writer, &options, "current_name", "s",
                            [&](DBusMessageIter* v) { return writer.string(v, request.suggestedName); });
  }
  ok = ok && appendOption(writer, &options, "current_folder", "ay",
                          [&](DBusMessageIter* v) { return appendBytes(dbus, v, request.folder.string()); });
  return dbus.dbus_message_iter_close_container(writer.root(), &options) != 0 && ok;
}

// The request object's path the portal will use for this token, so its signal can be matched
// before the call is answered: the sender's unique name without ':' and with '.' as '_'.
std::string requestPath(const std::string& uniqueName, const std::string& token) {
  std::string sender;
  for (const char c : uniqueName) {
    if (c == ':') continue;
    sender.push_back(c == '.' ? '_' : c);
  }
  return std::string(kPortalPath) + "/request/" + sender + "/" + token;
}

void addResponseMatch(const DBusLibrary& dbus, DBusConnection* connection, const std::string& path) {
  // Without an error argument the rule is sent without waiting; the bus applies it before any
  // later message of this connection.
  const std::string rule = std::string("type='signal',sender='") + kPortalName + "',interface='" + kRequest +
                           "',member='Response',path='" + path + "'";
  dbus.dbus_bus_add_match(connection, rule.c_str(), nullptr);
}

std::string basicString(const DBusLibrary& dbus, DBusMessageIter* iter) {
  const char* text = nullptr;
  dbus.dbus_message_iter_get_basic(iter, &text);
  return text != nullptr ? text : "";
}

// The Response signal's (u response, a{sv} results): the code and the first of "uris".
bool readResponse(const DBusLibrary& dbus, DBusMessage* message, uint32_t& response, std::vector<std::string>& uris) {
  DBusMessageIter iter{};
  if (!dbus.dbus_message_iter_init(message, &iter) || dbus.dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_UINT32) {
    return false;
  }
  dbus_uint32_t code = 0;
  dbus.dbus_message_iter_get_basic(&iter, &code);
  response = code;
  if (!dbus.dbus_message_iter_next(&iter) || dbus.dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_ARRAY) return true;
  DBusMessageIter entries{};
  dbus.dbus_message_iter_recurse(&iter, &entries);
  for (; dbus.dbus_message_iter_get_arg_type(&entries) == DBUS_TYPE_DICT_ENTRY; dbus.dbus_message_iter_next(&entries)) {
    DBusMessageIter entry{};
    dbus.dbus_message_iter_recurse(&entries, &entry);
    if (dbus.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_STRING || basicString(dbus, &entry) != "uris") {
      continue;
    }
    DBusMessageIter variant{};
    DBusMessageIter list{};
    if (!dbus.dbus_message_iter_next(&entry) || dbus.dbus_message_iter_get_arg_type(&entry) != DBUS_TYPE_VARIANT) break;
    dbus.dbus_message_iter_recurse(&entry, &variant);
    if (dbus.dbus_message_iter_get_arg_type(&variant) != DBUS_TYPE_ARRAY) break;
    dbus.dbus_message_iter_recurse(&variant, &list);
    for (; dbus.dbus_message_iter_get_arg_type(&list) == DBUS_TYPE_STRING; dbus.dbus_message_iter_next(&list)) {
      uris.push_back(basicString(dbus, &list));
    }
  }
  return true;
}

std::atomic<unsigned> tokenCounter{0};

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

bool fileUriPath(const std::string& uri, std::string& path) {
  std::string rest;
  for (const char* prefix : {"file:///", "file://localhost/"}) {
    const size_t length = std::strlen(prefix);
    if (uri.compare(0, length, prefix) == 0) {
      rest = uri.substr(length - 1);  // from the path's leading "/"
      break;
    }
  }
  if (rest.empty()) return false;
  std::string decoded;
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] == '?' || rest[i] == '#') return false;  // no local file has a query or a fragment
    if (rest[i] != '%') {
      decoded.push_back(rest[i]);
      continue;
    }
    const int high = i + 2 < rest.size() ? hexValue(rest[i + 1]) : -1;
    const int low = high >= 0 ? hexValue(rest[i + 2]) : -1;
    if (low < 0 || (high == 0 && low == 0)) return false;
    decoded.push_back(static_cast<char>(high * 16 + low));
    i += 2;
  }
  path = decoded;
  return true;
}

bool portalFileDialog(const FileDialogRequest& request, const std::string& parentWindow, int wakeFd, const std::function<void()>& idle,
                      int replyTimeoutMs, FileDialogResult& result) {
  // Only a bus the session names: libdbus would otherwise try to start one.
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (address == nullptr || address[0] == '\0') return false;
  const DBusLibrary& dbus = dbusLibrary();
  if (!dbus.loaded) return false;
  SessionConnection session(dbus, address);
  DBusConnection* connection = session.get();
  if (connection == nullptr) return false;
  const char* unique = dbus.dbus_bus_get_unique_name(connection);
  if (unique == nullptr) return false;

  const std::string token =
      "vornbass_" + std::to_string(getpid()) + "_" + std::to_string(tokenCounter.fetch_add(1));
  std::string handle = requestPath(unique, token);
  addResponseMatch(dbus, connection, handle);
  // The portal going away (a crash) ends the wait.
  const std::string ownerRule = std::string("type='signal',sender='") + kBusName +
                                "',member='NameOwnerChanged',arg0='" + kPortalName + "'";
  dbus.dbus_bus_add_match(connection, ownerRule.c_str(), nullptr);

  MessageRef call{dbus, dbus.dbus_message_new_method_call(kPortalName, kPortalPath, kFileChooser,
                                                          request.save ? "SaveFile" : "OpenFile")};
  if (call.message == nullptr ||
      !appendArguments(dbus, call.message, request, parentWindow, token)) {
    return false;
  }
  dbus_uint32_t serial = 0;
  if (!dbus.dbus_connection_send(connection, call.message, &serial)) return false;
  dbus.dbus_connection_flush(connection);

  int busFd = -1;
  if (!dbus.dbus_connection_get_unix_fd(connection, &busFd)) return false;
  const long long deadline = nowMilliseconds() + replyTimeoutMs;
  std::string portalSender;  // the portal's unique name, known from its reply
  for (;;) {
    if (!dbus.dbus_connection_read_write(connection, 0)) return false;  // disconnected
    for (;;) {
      MessageRef message{dbus, dbus.dbus_connection_pop_message(connection)};
      if (message.message == nullptr) break;
      const int type = dbus.dbus_message_get_type(message.message);
      const char* sender = dbus.dbus_message_get_sender(message.message);
      const std::string from = sender != nullptr ? sender : "";
      if (type == DBUS_MESSAGE_TYPE_ERROR && dbus.dbus_message_get_reply_serial(message.message) == serial) {
        return false;  // no portal, or one without a file chooser
      }
      if (type == DBUS_MESSAGE_TYPE_METHOD_RETURN && dbus.dbus_message_get_reply_serial(message.message) == serial) {
        DBusMessageIter iter{};
        if (!dbus.dbus_message_iter_init(message.message, &iter) ||
            dbus.dbus_message_iter_get_arg_type(&iter) != DBUS_TYPE_OBJECT_PATH) {
          return false;
        }
        portalSender = from;
        const std::string answered = basicString(dbus, &iter);
        // Older portals choose their own request path.
        if (answered != handle) {
          handle = answered;
          addResponseMatch(dbus, connection, handle);
        }
        continue;
      }
      if (dbus.dbus_message_is_signal(message.message, DBUS_INTERFACE_LOCAL, "Disconnected")) return false;
      if (dbus.dbus_message_is_signal(message.message, kBusName, "NameOwnerChanged") && from == kBusName) {
        DBusMessageIter iter{};
        std::string name;
        std::string newOwner;
        if (dbus.dbus_message_iter_init(message.message, &iter)) {
          name = basicString(dbus, &iter);
          if (dbus.dbus_message_iter_next(&iter) && dbus.dbus_message_iter_next(&iter)) {
            newOwner = basicString(dbus, &iter);
          }
        }
        // Started on demand, the portal takes its name before it answers; any other change
        // (the name lost, another owner) means the request is gone.
        if (name == kPortalName && (newOwner.empty() || (!portalSender.empty() && newOwner != portalSender))) {
          return false;
        }
        continue;
      }
      // Only the portal that accepted the request may answer it: anyone on the bus can emit a
      // signal with this path.
      const char* path = dbus.dbus_message_get_path(message.message);
      if (portalSender.empty() || from != portalSender || path == nullptr || handle != path ||
          !dbus.dbus_message_is_signal(message.message, kRequest, "Response")) {
        continue;
      }
      uint32_t response = 0;
      std::vector<std::string> uris;
      if (!readResponse(dbus, message.message, response, uris)) return false;
      if (response == kResponseCancelled) {
        result = FileDialogResult{FileDialogResult::kCancelled, {}};
        return true;
      }
      if (response != kResponseSuccess) return false;  // the dialog failed: try another
      std::string chosen;
      if (uris.empty()) {
        result = FileDialogResult{FileDialogResult::kCancelled, {}};
      } else if (fileUriPath(uris.front(), chosen)) {
        result = FileDialogResult{FileDialogResult::kChosen, std::filesystem::path(chosen)};
      } else {
        result = FileDialogResult{FileDialogResult::kFailed, {}};  // not a local file
      }
      return true;
    }
    if (portalSender.empty() && nowMilliseconds() >= deadline) return false;
    pollfd fds[2] = {{busFd, POLLIN, 0}, {wakeFd, POLLIN, 0}};
    poll(fds, 2, kIdleMilliseconds);
    if (idle) idle();
  }
}

}  // namespace bass

// The vault on Linux: a Secret Service on the session bus, through libsecret.
// Entries keep the form the window's earlier keyring library gave them
// (schema org.qt.keychain; user=serial@host, server=faxclient,
// type=plaintext; label "faxclient"), so passwords kept before still read.
//
// Each call runs libsecret's asynchronous calls on a main context of its own,
// until they finish or the wait is over. Then it cancels them and returns;
// whatever they may still touch is owned by the state their callback holds,
// so nothing freed is touched when they end later.
#include <dlfcn.h>
#include <libsecret/secret.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "keyring/PasswordStore.h"

namespace keyring {
namespace {

using Clock = std::chrono::steady_clock;

// libsecret and the GLib it brings are loaded on the first call, not when
// the program starts: they cost a small send more than the send itself, and
// most sends take the password from the settings. The library is never
// unloaded (GLib cannot be).
#define FAX_SECRET_SYMBOLS(X)             \
    X(g_cancellable_cancel)               \
    X(g_cancellable_new)                  \
    X(g_dbus_error_quark)                 \
    X(g_error_free)                       \
    X(g_free)                             \
    X(g_hash_table_insert)                \
    X(g_hash_table_new_full)              \
    X(g_hash_table_unref)                 \
    X(g_io_error_quark)                   \
    X(g_list_free_full)                   \
    X(g_main_context_iteration)           \
    X(g_main_context_new)                 \
    X(g_main_context_pop_thread_default)  \
    X(g_main_context_push_thread_default) \
    X(g_object_ref)                       \
    X(g_object_unref)                     \
    X(g_source_attach)                    \
    X(g_source_destroy)                   \
    X(g_source_set_callback)              \
    X(g_source_unref)                     \
    X(g_str_equal)                        \
    X(g_str_hash)                         \
    X(g_strdup)                           \
    X(g_strndup)                          \
    X(g_timeout_source_new)               \
    X(secret_collection_for_alias)        \
    X(secret_collection_for_alias_finish) \
    X(secret_collection_get_locked)       \
    X(secret_error_get_quark)             \
    X(secret_item_get_locked)             \
    X(secret_item_get_secret)             \
    X(secret_service_clear)               \
    X(secret_service_clear_finish)        \
    X(secret_service_get)                 \
    X(secret_service_get_finish)          \
    X(secret_service_search)              \
    X(secret_service_search_finish)       \
    X(secret_service_store)               \
    X(secret_service_store_finish)        \
    X(secret_value_get)                   \
    X(secret_value_new)                   \
    X(secret_value_unref)

struct Library {
#define FAX_SECRET_POINTER(name) decltype(&::name) name##_ = nullptr;
    FAX_SECRET_SYMBOLS(FAX_SECRET_POINTER)
#undef FAX_SECRET_POINTER
    /// Empty once every function was found; else why the library is unusable.
    std::string problem;
};

constexpr const char* kLibrarySoname = "libsecret-1.so.0";

Library Load() {
    Library lib;
    void* const handle = dlopen(kLibrarySoname, RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* why = dlerror();
        lib.problem = std::string(kLibrarySoname) +
                      " could not be loaded: " + (why != nullptr ? why : "no reason given");
        return lib;
    }
    // dlsym hands out an object pointer; the bytes are the function's address.
#define FAX_SECRET_RESOLVE(name)                                      \
    if (void* found = dlsym(handle, #name); found != nullptr) {       \
        std::memcpy(&lib.name##_, &found, sizeof found);              \
    } else if (lib.problem.empty()) {                                 \
        lib.problem = std::string(kLibrarySoname) + " has no " #name; \
    }
    FAX_SECRET_SYMBOLS(FAX_SECRET_RESOLVE)
#undef FAX_SECRET_RESOLVE
    return lib;
}

const Library& Lib() {
    static const Library lib = Load();
    return lib;
}

const SecretSchema& Schema() {
    static const SecretSchema schema = [] {
        SecretSchema made{};
        made.name = "org.qt.keychain";
        // Entries written by other programs under another schema name still match.
        made.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
        made.attributes[0] = {"user", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[1] = {"server", SECRET_SCHEMA_ATTRIBUTE_STRING};
        made.attributes[2] = {"type", SECRET_SCHEMA_ATTRIBUTE_STRING};
        return made;
    }();
    return schema;
}

struct ErrorFree {
    void operator()(GError* error) const noexcept { Lib().g_error_free_(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const noexcept { Lib().g_object_unref_(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { Lib().secret_value_unref_(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemsFree {
    void operator()(GList* items) const noexcept {
        Lib().g_list_free_full_(items, Lib().g_object_unref_);
    }
};
using ItemsPtr = std::unique_ptr<GList, ItemsFree>;

// One asynchronous step: its result once it finished, and what it reads
// while it runs. Shared by the caller and the callback, so a step that ends
// after the caller gave up still finds all of it.
struct Step {
    GAsyncResult* result = nullptr;
    GHashTable* attributes = nullptr;
    SecretValue* value = nullptr;

    Step() = default;
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    ~Step() {
        if (result != nullptr) {
            Lib().g_object_unref_(result);
        }
        if (attributes != nullptr) {
            Lib().g_hash_table_unref_(attributes);
        }
        if (value != nullptr) {
            Lib().secret_value_unref_(value);
        }
    }
};

void Finished(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* step = static_cast<std::shared_ptr<Step>*>(data);
    (*step)->result = static_cast<GAsyncResult*>(Lib().g_object_ref_(result));
    delete step;
}

// The account's attributes, owning their strings.
GHashTable* Attributes(std::string_view serial, std::string_view host) {
    GHashTable* attributes = Lib().g_hash_table_new_full_(Lib().g_str_hash_, Lib().g_str_equal_,
                                                          Lib().g_free_, Lib().g_free_);
    const std::string user = EntryName(serial, host);
    Lib().g_hash_table_insert_(attributes, Lib().g_strdup_("user"), Lib().g_strdup_(user.c_str()));
    Lib().g_hash_table_insert_(attributes, Lib().g_strdup_("server"),
                               Lib().g_strndup_(kServiceName.data(), kServiceName.size()));
    return attributes;
}

// One call's turn at the context, its deadline and its cancellation.
class Call {
  public:
    explicit Call(std::chrono::milliseconds wait)
        : deadline_(Clock::now() + wait), lock_(Mutex(), std::defer_lock) {
        if (!lock_.try_lock_until(deadline_)) {
            return;
        }
        Lib().g_main_context_push_thread_default_(Context());
        cancellable_ = Lib().g_cancellable_new_();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        if (lock_.owns_lock()) {
            Lib().g_object_unref_(cancellable_);
            Lib().g_main_context_pop_thread_default_(Context());
        }
    }

    /// False when another call kept the vault busy for the whole wait.
    bool Started() const noexcept { return lock_.owns_lock(); }
    bool TimedOut() const noexcept { return timedOut_; }
    GCancellable* Cancellable() const noexcept { return cancellable_; }

    /// Calls `start(cancellable, callback, data)` and runs the context until
    /// the callback comes or the deadline passes. The finished result, or
    /// nullptr when the wait ran out (the step is then cancelled).
    template <typename Start>
    GAsyncResult* Await(const std::shared_ptr<Step>& step, Start&& start) {
        start(cancellable_, &Finished, new std::shared_ptr<Step>(step));
        while (step->result == nullptr && !timedOut_) {
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(deadline_ - Clock::now());
            if (left.count() <= 0) {
                timedOut_ = true;
                break;
            }
            // Wakes the blocking iteration below at the deadline.
            GSource* timer = Lib().g_timeout_source_new_(static_cast<guint>(left.count()));
            Lib().g_source_set_callback_(
                timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            Lib().g_source_attach_(timer, Context());
            Lib().g_main_context_iteration_(Context(), TRUE);
            Lib().g_source_destroy_(timer);
            Lib().g_source_unref_(timer);
        }
        if (step->result == nullptr) {
            // Cancelling drops a pending D-Bus call and dismisses a prompt; what
            // is ready at once is handled now, the rest whenever a later call
            // runs the context. The step outlives this call either way.
            Lib().g_cancellable_cancel_(cancellable_);
            for (int turns = 0; turns < 100 && Lib().g_main_context_iteration_(Context(), FALSE);
                 ++turns) {
            }
            return nullptr;
        }
        return step->result;
    }

  private:
    // One context for every call, never freed: a step that was given up may
    // still post its callback to it.
    static GMainContext* Context() {
        static GMainContext* const context = Lib().g_main_context_new_();
        return context;
    }
    static std::timed_mutex& Mutex() {
        static std::timed_mutex mutex;
        return mutex;
    }

    Clock::time_point deadline_;
    std::unique_lock<std::timed_mutex> lock_;
    GCancellable* cancellable_ = nullptr;
    bool timedOut_ = false;
};

Answer TimedOut(std::chrono::milliseconds wait) {
    return AnswerOf(Kind::TimedOut, "no answer from the Secret Service within " +
                                        std::to_string(wait.count()) + " ms");
}

// What a failed step means. `reaching` is true while the service itself is
// being reached: a failure there means there is none to use.
Answer Classify(const Call& call, std::chrono::milliseconds wait, const GError* error,
                bool reaching) {
    std::string detail = error != nullptr ? error->message : "";
    if (call.TimedOut()) {
        return TimedOut(wait);
    }
    if (error == nullptr) {
        return AnswerOf(Kind::Other, "the Secret Service gave no reason");
    }
    if (error->domain == Lib().g_io_error_quark_() && error->code == G_IO_ERROR_CANCELLED) {
        // Not our deadline: the person dismissed the service's prompt.
        return AnswerOf(Kind::Dismissed, std::move(detail));
    }
    if (error->domain == Lib().secret_error_get_quark_()) {
        switch (error->code) {
            case SECRET_ERROR_IS_LOCKED:
                return AnswerOf(Kind::Locked, std::move(detail));
            case SECRET_ERROR_NO_SUCH_OBJECT:
                return AnswerOf(Kind::NoCollection, std::move(detail));
            default:
                return AnswerOf(Kind::Other, std::move(detail));
        }
    }
    if (error->domain == Lib().g_dbus_error_quark_()) {
        switch (error->code) {
            case G_DBUS_ERROR_ACCESS_DENIED:
            case G_DBUS_ERROR_AUTH_FAILED:
                return AnswerOf(Kind::Denied, std::move(detail));
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT:
            case G_DBUS_ERROR_NO_REPLY:
                return AnswerOf(Kind::TimedOut, std::move(detail));
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_NO_SERVER:
                return AnswerOf(Kind::NoKeyring, std::move(detail));
            default:
                break;
        }
    }
    // No session bus, a service that cannot be started, and the like.
    return AnswerOf(reaching ? Kind::NoKeyring : Kind::Other, std::move(detail));
}

// The Secret Service with a session for passing secrets, or why not.
Ref<SecretService> Reach(Call& call, std::chrono::milliseconds wait, Answer& failed) {
    const auto step = std::make_shared<Step>();
    GAsyncResult* result =
        call.Await(step, [](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            Lib().secret_service_get_(SECRET_SERVICE_OPEN_SESSION, cancellable, done, data);
        });
    GError* raw = nullptr;
    Ref<SecretService> service(result != nullptr ? Lib().secret_service_get_finish_(result, &raw)
                                                 : nullptr);
    const ErrorPtr error(raw);
    if (!service) {
        failed = Classify(call, wait, error.get(), true);
    }
    return service;
}

// True when the default collection says it is locked; false also when there
// is none or no answer in time.
bool DefaultCollectionLocked(Call& call, SecretService* service) {
    const auto step = std::make_shared<Step>();
    GAsyncResult* result = call.Await(
        step, [service](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
            Lib().secret_collection_for_alias_(service, SECRET_COLLECTION_DEFAULT,
                                               SECRET_COLLECTION_NONE, cancellable, done, data);
        });
    if (result == nullptr) {
        return false;
    }
    GError* raw = nullptr;
    const Ref<SecretCollection> collection(Lib().secret_collection_for_alias_finish_(result, &raw));
    const ErrorPtr error(raw);
    return collection && Lib().secret_collection_get_locked_(collection.get());
}

// Every call's start: a call within the wait, the service reached, and the
// entry's attributes; then `body` does the call's own step.
template <class Body>
Answer OnEntry(std::chrono::milliseconds wait, std::string_view serial, std::string_view host,
               Body body) {
    if (const std::string& problem = Lib().problem; !problem.empty()) {
        return AnswerOf(Kind::NoKeyring, problem);
    }
    Call call(wait);
    if (!call.Started()) {
        return TimedOut(wait);
    }
    Answer failed;
    const Ref<SecretService> service = Reach(call, wait, failed);
    if (!service) {
        return failed;
    }
    const auto step = std::make_shared<Step>();
    step->attributes = Attributes(serial, host);
    return body(call, service.get(), step);
}

}  // namespace

Vault SystemVault() noexcept {
    return Vault::SecretService;
}

Answer PasswordStore::Read(std::string_view serial, std::string_view host) const {
    return OnEntry(wait_, serial, host,
                   [&](Call& call, SecretService* on, const std::shared_ptr<Step>& step) -> Answer {
                       // Unlocking may show the service's own prompt; the person has the wait
                       // to answer it.
                       GAsyncResult* result =
                           call.Await(step, [on, &step](GCancellable* cancellable,
                                                        GAsyncReadyCallback done, gpointer data) {
                               Lib().secret_service_search_(
                                   on, &Schema(), step->attributes,
                                   static_cast<SecretSearchFlags>(SECRET_SEARCH_UNLOCK |
                                                                  SECRET_SEARCH_LOAD_SECRETS),
                                   cancellable, done, data);
                           });
                       GError* raw = nullptr;
                       const ItemsPtr items(
                           result != nullptr ? Lib().secret_service_search_finish_(on, result, &raw)
                                             : nullptr);
                       const ErrorPtr error(raw);
                       if (result == nullptr || error) {
                           return Classify(call, wait_, error.get(), false);
                       }
                       if (!items) {
                           // A missing entry and one hidden in a locked collection look alike to
                           // some services: a locked default collection is said as such.
                           return DefaultCollectionLocked(call, on) ? AnswerOf(Kind::Locked)
                                                                    : AnswerOf(Kind::NotFound);
                       }
                       auto* item = static_cast<SecretItem*>(items->data);
                       if (Lib().secret_item_get_locked_(item)) {
                           return AnswerOf(Kind::Locked, "the entry stayed locked");
                       }
                       const ValuePtr value(Lib().secret_item_get_secret_(item));
                       if (!value) {
                           return AnswerOf(Kind::Other,
                                           "the Secret Service gave the entry without its secret");
                       }
                       gsize size = 0;
                       const gchar* bytes = Lib().secret_value_get_(value.get(), &size);
                       Answer answer = AnswerOf(Kind::Ok);
                       answer.password = fax::Secret(std::string_view(bytes, size));
                       return answer;
                   });
}

Answer PasswordStore::Write(std::string_view serial, std::string_view host,
                            const fax::Secret& password) const {
    return OnEntry(wait_, serial, host,
                   [&](Call& call, SecretService* on, const std::shared_ptr<Step>& step) -> Answer {
                       // Stored as text, so the desktop's password manager shows it as one.
                       Lib().g_hash_table_insert_(step->attributes, Lib().g_strdup_("type"),
                                                  Lib().g_strdup_("plaintext"));
                       // libsecret copies the bytes into memory of its own that it wipes.
                       step->value = Lib().secret_value_new_(password.Reveal().data(),
                                                             static_cast<gssize>(password.size()),
                                                             "text/plain");
                       GAsyncResult* result =
                           call.Await(step, [on, &step](GCancellable* cancellable,
                                                        GAsyncReadyCallback done, gpointer data) {
                               Lib().secret_service_store_(on, &Schema(), step->attributes,
                                                           SECRET_COLLECTION_DEFAULT, "faxclient",
                                                           step->value, cancellable, done, data);
                           });
                       GError* raw = nullptr;
                       const bool stored = result != nullptr &&
                                           Lib().secret_service_store_finish_(on, result, &raw);
                       const ErrorPtr error(raw);
                       if (!stored) {
                           return Classify(call, wait_, error.get(), false);
                       }
                       return AnswerOf(Kind::Ok);
                   });
}

Answer PasswordStore::Remove(std::string_view serial, std::string_view host) const {
    return OnEntry(wait_, serial, host,
                   [&](Call& call, SecretService* on, const std::shared_ptr<Step>& step) -> Answer {
                       GAsyncResult* result =
                           call.Await(step, [on, &step](GCancellable* cancellable,
                                                        GAsyncReadyCallback done, gpointer data) {
                               Lib().secret_service_clear_(on, &Schema(), step->attributes,
                                                           cancellable, done, data);
                           });
                       GError* raw = nullptr;
                       const bool removed = result != nullptr &&
                                            Lib().secret_service_clear_finish_(on, result, &raw);
                       const ErrorPtr error(raw);
                       if (error || result == nullptr) {
                           return Classify(call, wait_, error.get(), false);
                       }
                       return AnswerOf(removed ? Kind::Ok : Kind::NotFound);
                   });
}

}  // namespace keyring

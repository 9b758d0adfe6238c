// The vault on Linux: a Secret Service on the session bus, through libsecret.
// Entries keep the form the window's earlier keyring library gave them
// (schema org.qt.keychain; user=serial@host, server=faxclient,
// type=plaintext; label "faxclient"), so passwords kept before still read.
//
// Each call runs libsecret's asynchronous calls on a main context of its own,
// until they finish or the wait is over. Then it cancels them and returns;
// whatever they may still touch is owned by the state their callback holds,
// so nothing freed is touched when they end later.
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
    void operator()(GError* error) const noexcept { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct ObjectUnref {
    void operator()(gpointer object) const noexcept { g_object_unref(object); }
};
template <typename T>
using Ref = std::unique_ptr<T, ObjectUnref>;

struct ValueUnref {
    void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueUnref>;

struct ItemsFree {
    void operator()(GList* items) const noexcept { g_list_free_full(items, g_object_unref); }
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
            g_object_unref(result);
        }
        if (attributes != nullptr) {
            g_hash_table_unref(attributes);
        }
        if (value != nullptr) {
            secret_value_unref(value);
        }
    }
};

void Finished(GObject* /*source*/, GAsyncResult* result, gpointer data) {
    auto* step = static_cast<std::shared_ptr<Step>*>(data);
    (*step)->result = G_ASYNC_RESULT(g_object_ref(result));
    delete step;
}

// The account's attributes, owning their strings.
GHashTable* Attributes(std::string_view serial, std::string_view host) {
    GHashTable* attributes = g_hash_table_new_full(g_str_hash, g_str_equal, g_free, g_free);
    const std::string user = EntryName(serial, host);
    g_hash_table_insert(attributes, g_strdup("user"), g_strdup(user.c_str()));
    g_hash_table_insert(attributes, g_strdup("server"),
                        g_strndup(kServiceName.data(), kServiceName.size()));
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
        g_main_context_push_thread_default(Context());
        cancellable_ = g_cancellable_new();
    }
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;
    ~Call() {
        if (lock_.owns_lock()) {
            g_object_unref(cancellable_);
            g_main_context_pop_thread_default(Context());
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
            GSource* timer = g_timeout_source_new(static_cast<guint>(left.count()));
            g_source_set_callback(
                timer, [](gpointer) -> gboolean { return G_SOURCE_REMOVE; }, nullptr, nullptr);
            g_source_attach(timer, Context());
            g_main_context_iteration(Context(), TRUE);
            g_source_destroy(timer);
            g_source_unref(timer);
        }
        if (step->result == nullptr) {
            // Cancelling drops a pending D-Bus call and dismisses a prompt; what
            // is ready at once is handled now, the rest whenever a later call
            // runs the context. The step outlives this call either way.
            g_cancellable_cancel(cancellable_);
            for (int turns = 0; turns < 100 && g_main_context_iteration(Context(), FALSE);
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
        static GMainContext* const context = g_main_context_new();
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
    if (error->domain == G_IO_ERROR && error->code == G_IO_ERROR_CANCELLED) {
        // Not our deadline: the person dismissed the service's prompt.
        return AnswerOf(Kind::Dismissed, std::move(detail));
    }
    if (error->domain == SECRET_ERROR) {
        switch (error->code) {
            case SECRET_ERROR_IS_LOCKED:
                return AnswerOf(Kind::Locked, std::move(detail));
            case SECRET_ERROR_NO_SUCH_OBJECT:
                return AnswerOf(Kind::NoCollection, std::move(detail));
            default:
                return AnswerOf(Kind::Other, std::move(detail));
        }
    }
    if (error->domain == G_DBUS_ERROR) {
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
            secret_service_get(SECRET_SERVICE_OPEN_SESSION, cancellable, done, data);
        });
    GError* raw = nullptr;
    Ref<SecretService> service(result != nullptr ? secret_service_get_finish(result, &raw)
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
            secret_collection_for_alias(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE,
                                        cancellable, done, data);
        });
    if (result == nullptr) {
        return false;
    }
    GError* raw = nullptr;
    const Ref<SecretCollection> collection(secret_collection_for_alias_finish(result, &raw));
    const ErrorPtr error(raw);
    return collection && secret_collection_get_locked(collection.get());
}

// Every call's start: a call within the wait, the service reached, and the
// entry's attributes; then `body` does the call's own step.
template <class Body>
Answer OnEntry(std::chrono::milliseconds wait, std::string_view serial, std::string_view host,
               Body body) {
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
    return OnEntry(
        wait_, serial, host,
        [&](Call& call, SecretService* on, const std::shared_ptr<Step>& step) -> Answer {
            // Unlocking may show the service's own prompt; the person has the wait
            // to answer it.
            GAsyncResult* result = call.Await(
                step,
                [on, &step](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                    secret_service_search(on, &Schema(), step->attributes,
                                          static_cast<SecretSearchFlags>(
                                              SECRET_SEARCH_UNLOCK | SECRET_SEARCH_LOAD_SECRETS),
                                          cancellable, done, data);
                });
            GError* raw = nullptr;
            const ItemsPtr items(result != nullptr ? secret_service_search_finish(on, result, &raw)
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
            if (secret_item_get_locked(item)) {
                return AnswerOf(Kind::Locked, "the entry stayed locked");
            }
            const ValuePtr value(secret_item_get_secret(item));
            if (!value) {
                return AnswerOf(Kind::Other,
                                "the Secret Service gave the entry without its secret");
            }
            gsize size = 0;
            const gchar* bytes = secret_value_get(value.get(), &size);
            Answer answer = AnswerOf(Kind::Ok);
            answer.password = fax::Secret(std::string_view(bytes, size));
            return answer;
        });
}

Answer PasswordStore::Write(std::string_view serial, std::string_view host,
                            const fax::Secret& password) const {
    return OnEntry(
        wait_, serial, host,
        [&](Call& call, SecretService* on, const std::shared_ptr<Step>& step) -> Answer {
            // Stored as text, so the desktop's password manager shows it as one.
            g_hash_table_insert(step->attributes, g_strdup("type"), g_strdup("plaintext"));
            // libsecret copies the bytes into memory of its own that it wipes.
            step->value = secret_value_new(password.Reveal().data(),
                                           static_cast<gssize>(password.size()), "text/plain");
            GAsyncResult* result = call.Await(
                step,
                [on, &step](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                    secret_service_store(on, &Schema(), step->attributes, SECRET_COLLECTION_DEFAULT,
                                         "faxclient", step->value, cancellable, done, data);
                });
            GError* raw = nullptr;
            const bool stored = result != nullptr && secret_service_store_finish(on, result, &raw);
            const ErrorPtr error(raw);
            if (!stored) {
                return Classify(call, wait_, error.get(), false);
            }
            return AnswerOf(Kind::Ok);
        });
}

Answer PasswordStore::Remove(std::string_view serial, std::string_view host) const {
    return OnEntry(
        wait_, serial, host,
        [&](Call& call, SecretService* on, const std::shared_ptr<Step>& step) -> Answer {
            GAsyncResult* result = call.Await(
                step,
                [on, &step](GCancellable* cancellable, GAsyncReadyCallback done, gpointer data) {
                    secret_service_clear(on, &Schema(), step->attributes, cancellable, done, data);
                });
            GError* raw = nullptr;
            const bool removed = result != nullptr && secret_service_clear_finish(on, result, &raw);
            const ErrorPtr error(raw);
            if (error || result == nullptr) {
                return Classify(call, wait_, error.get(), false);
            }
            return AnswerOf(removed ? Kind::Ok : Kind::NotFound);
        });
}

}  // namespace keyring

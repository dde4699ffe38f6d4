/*
 * Publishes the player on the session bus and turns incoming calls into work for the model or the
 * application. GDBus enters through three handlers gathered in one vtable: method calls are
 * checked, queued in `pending` and answered before they run, while property reads and writes reach
 * the model directly. A timer polls the model and sends what changed as signals, or first runs the
 * actions still waiting. All of this happens on the main loop, so the shared members need no lock.
 * No signal goes out until `connection` is set.
 */
#include "app/gtk/mpris_service.h"

#include <giomm.h>

#include <cmath>
#include <deque>
#include <string>
#include <vector>

#include "app/application.h"
#include "app/command_ids.h"
#include "app/desktop/mpris_model.h"

namespace quorvia {
namespace {

// MPRIS fixes this path, so both interfaces are registered at it.
constexpr const char* kObjectPath = "/org/mpris/MediaPlayer2";
constexpr const char* kRootInterface = "org.mpris.MediaPlayer2";
constexpr const char* kPlayerInterface = "org.mpris.MediaPlayer2.Player";
constexpr const char* kDesktopEntryName = "org.quorvia.Quorvia";
// Besides spacing the announcements, this sets how soon actions held back by an open message are
// tried again.
constexpr unsigned kPollMs = 250;

// GDBus reads from this which methods, properties and types exist. A property added here also
// needs a branch in `playerProperty` or `rootProperty`, or reading it ends in UNKNOWN_PROPERTY.
// The four marked readwrite (LoopStatus, Rate, Shuffle, Volume) are the ones `onSet` has branches
// for.
constexpr const char* kIntrospection = R"(<node>
  <interface name="org.mpris.MediaPlayer2">
    <method name="Raise"/>
    <method name="Quit"/>
    <property name="CanQuit" type="b" access="read"/>
    <property name="CanRaise" type="b" access="read"/>
    <property name="HasTrackList" type="b" access="read"/>
    <property name="Identity" type="s" access="read"/>
    <property name="DesktopEntry" type="s" access="read"/>
    <property name="SupportedUriSchemes" type="as" access="read"/>
    <property name="SupportedMimeTypes" type="as" access="read"/>
  </interface>
  <interface name="org.mpris.MediaPlayer2.Player">
    <method name="Next"/>
    <method name="Previous"/>
    <method name="Pause"/>
    <method name="PlayPause"/>
    <method name="Stop"/>
    <method name="Play"/>
    <method name="Seek"><arg name="Offset" type="x" direction="in"/></method>
    <method name="SetPosition">
      <arg name="TrackId" type="o" direction="in"/>
      <arg name="Position" type="x" direction="in"/>
    </method>
    <method name="OpenUri"><arg name="Uri" type="s" direction="in"/></method>
    <signal name="Seeked"><arg name="Position" type="x"/></signal>
    <property name="PlaybackStatus" type="s" access="read"/>
    <property name="LoopStatus" type="s" access="readwrite"/>
    <property name="Rate" type="d" access="readwrite"/>
    <property name="Shuffle" type="b" access="readwrite"/>
    <property name="Metadata" type="a{sv}" access="read"/>
    <property name="Volume" type="d" access="readwrite"/>
    <property name="Position" type="x" access="read"/>
    <property name="MinimumRate" type="d" access="read"/>
    <property name="MaximumRate" type="d" access="read"/>
    <property name="CanGoNext" type="b" access="read"/>
    <property name="CanGoPrevious" type="b" access="read"/>
    <property name="CanPlay" type="b" access="read"/>
    <property name="CanPause" type="b" access="read"/>
    <property name="CanSeek" type="b" access="read"/>
    <property name="CanControl" type="b" access="read"/>
  </interface>
</node>)";

// Takes a new (floating) GVariant into a glibmm handle that owns it.
Glib::VariantBase own(GVariant* value) { return Glib::VariantBase(g_variant_ref_sink(value), false); }

// Text for the bus, which carries UTF-8 only: song titles and file names may be anything.
std::string validUtf8(const std::string& text) {
    // Bytes that are not UTF-8 are replaced by U+FFFD: a Latin-1 "Café", whose last byte is E9,
    // becomes "Caf" and the replacement character. The result is newly allocated, so it is copied
    // and then freed.
    gchar* valid = g_utf8_make_valid(text.c_str(), static_cast<gssize>(text.size()));
    std::string result = valid;
    g_free(valid);
    return result;
}

// Returns a floating reference, as does `metadataValue`; the caller passes it to `own`, which
// sinks it.
GVariant* stringArray(const std::vector<std::string>& items) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("as"));
    for (const auto& item : items) g_variant_builder_add(&builder, "s", item.c_str());
    return g_variant_builder_end(&builder);
}

GVariant* metadataValue(const MprisMetadata& m) {
    GVariantBuilder builder;
    g_variant_builder_init(&builder, G_VARIANT_TYPE("a{sv}"));
    // `g_variant_new_object_path` accepts only a well-formed path, so anything else is replaced by
    // the "no track" path. Title, address and length are then left out too, since the test below
    // compares the replaced id.
    const std::string trackId = g_variant_is_object_path(m.trackId.c_str()) ? m.trackId : kMprisNoTrack;
    g_variant_builder_add(&builder, "{sv}", "mpris:trackid", g_variant_new_object_path(trackId.c_str()));
    if (trackId != kMprisNoTrack) {
        g_variant_builder_add(&builder, "{sv}", "xesam:title", g_variant_new_string(validUtf8(m.title).c_str()));
        if (!m.url.empty())
            g_variant_builder_add(&builder, "{sv}", "xesam:url", g_variant_new_string(validUtf8(m.url).c_str()));
        // A negative length means unknown and leaves the entry out; 0 is still sent. The unit is
        // microseconds, so 3:05 is 185000000.
        if (m.lengthUs >= 0) g_variant_builder_add(&builder, "{sv}", "mpris:length", g_variant_new_int64(m.lengthUs));
    }
    return g_variant_builder_end(&builder);
}

}  // namespace

// Holds everything that touches D-Bus, so that the header needs no giomm. The slots and lambdas
// keep `this`, so the object must stay at one address for its whole life.
struct MprisService::Impl {
    Impl(Application& application, std::function<void()> raiseWindow)
        : app(application), model(application), raise(std::move(raiseWindow)),
          vtable(sigc::mem_fun(*this, &Impl::onMethod), sigc::mem_fun(*this, &Impl::onGet),
                 sigc::mem_fun(*this, &Impl::onSet)) {
        node = Gio::DBus::NodeInfo::create_for_xml(kIntrospection);
        // The name is requested asynchronously: `onBus` runs later from the main loop, when `node`
        // is already parsed. It is called on getting the bus but before the name is taken, so the
        // objects are in place when clients first see the name.
        ownerId = Gio::DBus::own_name(Gio::DBus::BUS_TYPE_SESSION, kBusName, sigc::mem_fun(*this, &Impl::onBus));
        timer = Glib::signal_timeout().connect(
            [this] {
                // `runPending` announces changes itself once the queue is empty, so either branch
                // ends in an announcement, except while a nested loop holds the actions back.
                if (pending.empty())
                    announceChanges();
                else
                    runPending();
                return true;
            },
            kPollMs);
    }

    ~Impl() {
        // The timer and the idle handler both capture `this`, so they are disconnected before any
        // member goes. Actions still in `pending` are dropped without running.
        timer.disconnect();
        idle.disconnect();
        if (connection)
            for (guint id : objectIds) connection->unregister_object(id);
        Gio::DBus::unown_name(ownerId);
    }

    void onBus(const Glib::RefPtr<Gio::DBus::Connection>& bus, const Glib::ustring&) {
        try {
            objectIds.push_back(bus->register_object(kObjectPath, node->lookup_interface(kRootInterface), vtable));
            objectIds.push_back(bus->register_object(kObjectPath, node->lookup_interface(kPlayerInterface), vtable));
            // Set last, after both registrations went through: the rest of the code takes a
            // non-null `connection` to mean that signals can be sent.
            connection = bus;
        } catch (const Glib::Error& e) {
            g_printerr("quorvia: media keys and sound menus are not available: %s\n", e.what().c_str());
        }
    }

    // Polls the model and sends PropertiesChanged for what changed.
    void announceChanges() {
        // The model is polled and a pending seek taken even without a bus, so `state()` keeps up
        // with the player. The early return comes before the builder is set up, which leaves
        // nothing to clean up.
        const std::vector<std::string> changed = model.poll();
        if (auto at = model.takeSeeked()) emitSeeked(*at);
        if (!connection || changed.empty()) return;
        GVariantBuilder values;
        g_variant_builder_init(&values, G_VARIANT_TYPE("a{sv}"));
        for (const auto& name : changed) {
            // A name that `playerProperty` does not know gives an empty handle and is skipped, so
            // a null value never enters the dictionary.
            Glib::VariantBase value = playerProperty(name);
            if (value) g_variant_builder_add(&values, "{sv}", name.c_str(), value.gobj());
        }
        // The signal carries the interface, the changed values and the names of properties that
        // are invalid without a new value. The null builder stands for an empty array in that last
        // place.
        GVariant* args = g_variant_new("(sa{sv}as)", kPlayerInterface, &values, nullptr);
        try {
            connection->emit_signal(kObjectPath, "org.freedesktop.DBus.Properties", "PropertiesChanged", "",
                                    Glib::VariantContainerBase(g_variant_ref_sink(args), false));
        } catch (const Glib::Error&) {
            // The bus went away; the player goes on without it.
        }
    }

    // Sent apart from PropertiesChanged because MPRIS clients work out the position from the rate
    // by themselves and need to hear only of jumps.
    void emitSeeked(int64_t positionUs) {
        if (!connection) return;
        try {
            connection->emit_signal(kObjectPath, kPlayerInterface, "Seeked", "",
                                    Glib::VariantContainerBase(g_variant_ref_sink(g_variant_new("(x)", positionUs)), false));
        } catch (const Glib::Error&) {
        }
    }

    // Calls are answered at once and carried out from the main loop afterwards: an action
    // may show a message or ask a question, which must not hold the caller's reply. While
    // a question or message of the program is open (a nested main loop), the application is
    // in the middle of a command: actions wait for the poll after it has closed.
    void later(std::function<void()> action) {
        pending.push_back(std::move(action));
        // One idle handler serves the whole queue: three calls arriving together are run in order
        // by a single `runPending`. If it fires inside a nested loop it ends without running
        // anything, and the timer takes the queue up later.
        if (!idle.connected())
            idle = Glib::signal_idle().connect([this] {
                runPending();
                return false;
            });
    }

    void runPending() {
        // Called from the outermost loop the depth is 1; inside a message's own loop it is 2 or
        // more.
        if (g_main_depth() > 1) return;
        while (!pending.empty()) {
            // Taken off the queue before it runs, because the action may open a nested loop in
            // which `later` appends to the same queue. Such additions are picked up by this loop
            // once the action returns.
            auto next = std::move(pending.front());
            pending.pop_front();
            next();
        }
        announceChanges();
    }

    // Every branch either returns through `invalid` or reaches the single reply at the end, so
    // each invocation is answered exactly once. Names are compared as Player methods unless the
    // interface is the root one.
    void onMethod(const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
                  const Glib::ustring& interface, const Glib::ustring& method, const Glib::VariantContainerBase& parameters,
                  const Glib::RefPtr<Gio::DBus::MethodInvocation>& invocation) {
        GVariant* params = const_cast<GVariant*>(parameters.gobj());
        auto invalid = [&](const char* why) {
            invocation->return_error(Gio::DBus::Error(Gio::DBus::Error::INVALID_ARGS, why));
        };
        // `g_variant_get` trusts its format string, so the type has to be checked before the
        // arguments are unpacked.
        auto hasType = [&](const char* type) {
            return params != nullptr && g_variant_is_of_type(params, G_VARIANT_TYPE(type));
        };
        if (interface == kRootInterface) {
            if (method == "Raise")
                later([this] { raise(); });
            else if (method == "Quit")
                later([this] { app.command(kCmdExit); });
            else
                return invalid("no such method");
        } else if (method == "Seek") {
            if (!hasType("(x)")) return invalid("Seek takes an offset (x)");
            gint64 offset = 0;
            g_variant_get(params, "(x)", &offset);
            later([this, offset] {
                // `seek` gives the new position only when there is one to report; otherwise no
                // Seeked signal is sent.
                if (auto at = model.seek(offset)) emitSeeked(*at);
            });
        } else if (method == "SetPosition") {
            if (!hasType("(ox)")) return invalid("SetPosition takes a track (o) and a position (x)");
            const gchar* track = nullptr;
            gint64 position = 0;
            // With `&` the pointer refers to memory inside `params`, which may be gone when the
            // action runs, so the lambda takes a copy as a std::string.
            g_variant_get(params, "(&ox)", &track, &position);
            later([this, trackId = std::string(track), position] {
                if (auto at = model.setPosition(trackId, position)) emitSeeked(*at);
            });
        } else if (method == "OpenUri") {
            if (!hasType("(s)")) return invalid("OpenUri takes a URI (s)");
            const gchar* uri = nullptr;
            g_variant_get(params, "(&s)", &uri);
            later([this, text = std::string(uri)] { model.openUri(text); });
        } else if (method == "Play") {
            later([this] { model.play(); });
        } else if (method == "Pause") {
            later([this] { model.pause(); });
        } else if (method == "PlayPause") {
            later([this] { model.playPause(); });
        } else if (method == "Stop") {
            later([this] { model.stop(); });
        } else if (method == "Next") {
            later([this] { model.next(); });
        } else if (method == "Previous") {
            later([this] { model.previous(); });
        } else {
            return invalid("no such method");
        }
        // The reply only says that the call was accepted: the action has not run yet and its
        // outcome does not reach the caller.
        invocation->return_value(Glib::VariantContainerBase());
    }

    // Serves both reads and PropertiesChanged, so the two give a value the same form. An empty
    // handle means an unknown name.
    Glib::VariantBase playerProperty(const std::string& name) {
        const MprisPlayerState& s = model.state();
        if (name == "PlaybackStatus") return own(g_variant_new_string(s.playbackStatus.c_str()));
        if (name == "LoopStatus") return own(g_variant_new_string(s.loopStatus.c_str()));
        // Equal minimum and maximum tell clients that the speed cannot be changed.
        if (name == "Rate" || name == "MinimumRate" || name == "MaximumRate") return own(g_variant_new_double(1.0));
        if (name == "Shuffle") return own(g_variant_new_boolean(s.shuffle));
        if (name == "Metadata") return own(metadataValue(s.metadata));
        if (name == "Volume") return own(g_variant_new_double(s.volume));
        // Asked from the model at the moment of the read, unlike its neighbours, which come from
        // the state kept by the last poll.
        if (name == "Position") return own(g_variant_new_int64(model.positionUs()));
        if (name == "CanGoNext") return own(g_variant_new_boolean(s.canGoNext));
        if (name == "CanGoPrevious") return own(g_variant_new_boolean(s.canGoPrevious));
        if (name == "CanPlay") return own(g_variant_new_boolean(s.canPlay));
        if (name == "CanPause") return own(g_variant_new_boolean(s.canPause));
        if (name == "CanSeek") return own(g_variant_new_boolean(s.canSeek));
        if (name == "CanControl") return own(g_variant_new_boolean(true));
        return {};
    }

    Glib::VariantBase rootProperty(const std::string& name) {
        if (name == "CanQuit" || name == "CanRaise") return own(g_variant_new_boolean(true));
        if (name == "HasTrackList") return own(g_variant_new_boolean(false));
        if (name == "Identity") return own(g_variant_new_string("Quorvia"));
        if (name == "DesktopEntry") return own(g_variant_new_string(kDesktopEntryName));
        if (name == "SupportedUriSchemes") return own(stringArray({"file"}));
        if (name == "SupportedMimeTypes") return own(stringArray(mprisSupportedMimeTypes()));
        return {};
    }

    void onGet(Glib::VariantBase& property, const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&,
               const Glib::ustring&, const Glib::ustring& interface, const Glib::ustring& name) {
        if (interface == kPlayerInterface) {
            // A reader sees the state as it is now; what changed is announced first.
            announceChanges();
            property = playerProperty(name);
        } else {
            property = rootProperty(name);
        }
        // The exception becomes the D-Bus error reply to the reader.
        if (!property) throw Gio::DBus::Error(Gio::DBus::Error::UNKNOWN_PROPERTY, "no such property");
    }

    bool onSet(const Glib::RefPtr<Gio::DBus::Connection>&, const Glib::ustring&, const Glib::ustring&,
               const Glib::ustring& interface, const Glib::ustring& name, const Glib::VariantBase& value) {
        GVariant* v = const_cast<GVariant*>(value.gobj());
        // Throws, so the lines after a failed check are not reached and the model stays unchanged.
        auto invalid = [](const char* why) { throw Gio::DBus::Error(Gio::DBus::Error::INVALID_ARGS, why); };
        if (interface != kPlayerInterface || v == nullptr) invalid("read-only property");
        if (name == "Volume") {
            if (!g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) invalid("Volume is a double");
            const double volume = g_variant_get_double(v);
            // NaN and the infinities are valid D-Bus doubles, so the type check alone lets them
            // through.
            if (!std::isfinite(volume)) invalid("Volume must be a number");
            model.setVolume(volume);
        } else if (name == "LoopStatus") {
            if (!g_variant_is_of_type(v, G_VARIANT_TYPE_STRING)) invalid("LoopStatus is a string");
            if (!model.setLoopStatus(g_variant_get_string(v, nullptr))) invalid("LoopStatus is None, Track or Playlist");
        } else if (name == "Rate") {
            // The rate is fixed: 1.0 is accepted, anything else changes nothing.
            if (!g_variant_is_of_type(v, G_VARIANT_TYPE_DOUBLE)) invalid("Rate is a double");
        } else if (name == "Shuffle") {
            if (!g_variant_is_of_type(v, G_VARIANT_TYPE_BOOLEAN)) invalid("Shuffle is a boolean");
            model.setShuffle(g_variant_get_boolean(v) != FALSE);
        } else {
            invalid("read-only property");
        }
        // Sends the new value to all listeners now instead of at the next poll, up to 250 ms
        // later.
        announceChanges();
        return true;
    }

    Application& app;
    MprisModel model;
    std::function<void()> raise;
    // A member because the registered objects go on calling through it for as long as they are
    // registered.
    Gio::DBus::InterfaceVTable vtable;
    Glib::RefPtr<Gio::DBus::NodeInfo> node;
    Glib::RefPtr<Gio::DBus::Connection> connection;
    // The ids of the two registered interfaces, needed to unregister them.
    std::vector<guint> objectIds;
    guint ownerId = 0;
    sigc::connection timer;
    sigc::connection idle;
    // Actions already answered but not yet run, oldest first.
    std::deque<std::function<void()>> pending;
};

MprisService::MprisService(Application& app, std::function<void()> raise)
    : impl_(std::make_unique<Impl>(app, std::move(raise))) {}

// Defined here, where `Impl` is complete, because the unique_ptr has to delete it.
MprisService::~MprisService() = default;

}  // namespace quorvia

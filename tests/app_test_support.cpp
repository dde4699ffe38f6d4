/*
 * Stands in for the windows and the sound device around an Application under test. The host logs
 * what it is asked as text and takes wanted answers from the front of a queue, so a test has to
 * fill the queue before the step that asks, or it fails. The fixture builds the Application over
 * that host and keeps a plain pointer to its output, through which the play helpers advance the
 * sound.
 */
#include "tests/app_test_support.h"

#include <algorithm>
#include <fstream>

#include "playlist/playlist.h"

namespace quorvia::test {
namespace {

// Answers leave the queue in the order given. On an empty queue the test is marked failed but runs
// on with T{}, which for an optional path is nullopt, a cancelled dialog.
template <class T>
T next(std::deque<T>& script, const char* what) {
    if (script.empty()) {
        ADD_FAILURE() << "unscripted " << what;
        return T{};
    }
    T value = std::move(script.front());
    script.pop_front();
    return value;
}

}  // namespace

void ScriptedHost::repaint() {
    ++repaints;
    // An empty std::function would throw when called. The count is raised first, so a callback
    // sees the current repaint included.
    if (onRepaint) onRepaint();
}

AppHost::Answer ScriptedHost::askYesNoCancel(const std::string& text, const std::string& caption) {
    calls.push_back("ask " + caption);
    questions.emplace_back(text, caption);
    // Checked here as well as in next because T{} is the Answer with value zero, which need not be
    // Cancel.
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted question " << caption;
        return Answer::Cancel;
    }
    return next(answers, "question");
}

void ScriptedHost::showMessage(const std::string& text, const std::string& caption) {
    calls.push_back("message " + caption);
    messages.emplace_back(text, caption);
}

std::optional<std::filesystem::path> ScriptedHost::chooseModuleFile() {
    // The log text notes whether the volume window was up at this moment, so a test can tell if it
    // was hidden before the dialog opened.
    calls.push_back(volumeWindowShown ? "chooseModule with volume window" : "chooseModule");
    return next(moduleChoices, "module file dialog");
}

std::optional<std::filesystem::path> ScriptedHost::choosePlaylistFile() {
    calls.push_back(volumeWindowShown ? "choosePlaylist with volume window" : "choosePlaylist");
    return next(playlistChoices, "playlist file dialog");
}

std::optional<std::filesystem::path> ScriptedHost::choosePlaylistSaveFile(const Path& initialPath) {
    calls.push_back(volumeWindowShown ? "savePlaylist with volume window" : "savePlaylist");
    saveDialogStarts.push_back(initialPath);
    return next(saveChoices, "save dialog");
}

// Draws on the same queue as askYesNoCancel, so a test lists both kinds of answer in the order
// they are asked. No and Cancel both give false.
bool ScriptedHost::confirmReplace(const Path& path) {
    calls.push_back("ask replace " + path.filename().string());
    if (answers.empty()) {
        ADD_FAILURE() << "unscripted question about replacing " << path;
        return false;
    }
    return next(answers, "question") == Answer::Yes;
}

void ScriptedHost::setKeepAwake(bool on) {
    calls.push_back(on ? "keepAwake on" : "keepAwake off");
    keepAwake = on;
}

bool ScriptedHost::setDisplayPower(bool on) {
    calls.push_back(on ? "display on" : "display off");
    if (!displaySupported) return false;
    displayOn = on;
    return true;
}

void ScriptedHost::showVolumeWindow(bool shown) {
    calls.push_back(shown ? "volume shown" : "volume hidden");
    volumeWindowShown = shown;
}

void ScriptedHost::openEditor() {
    calls.push_back("openEditor");
    editor = true;
}

void ScriptedHost::refreshEditor(int entryCount) { calls.push_back("refreshEditor " + std::to_string(entryCount)); }

void ScriptedHost::closeEditor() {
    calls.push_back("closeEditor");
    editor = false;
}

bool ScriptedHost::called(const std::string& call) const {
    return std::find(calls.begin(), calls.end(), call) != calls.end();
}

std::vector<std::string> ScriptedHost::messageTexts() const {
    std::vector<std::string> texts;
    for (const auto& m : messages) texts.push_back(m.first);
    return texts;
}

// Cells are stored row by row, four channels to a row, so cell 1 is row 0 of the second channel.
// The orders all name pattern 0: three orders play it three times.
ModFixture testSong(unsigned orders, bool endAfterOneRow) {
    ModFixture song;
    song.songLength = orders;
    song.orders.assign(orders, 0);
    song.patterns.assign(1, std::vector<ModNote>(64 * 4));
    song.patterns[0][0] = {modPeriodOfNote(49), 1, 0, 0};
    if (endAfterOneRow) song.patterns[0][1] = {0, 0, 0x0D, 0x00};  // pattern break
    ModSampleFixture sample;
    sample.name = "square";
    sample.lengthWords = 32;
    sample.loopStartWords = 0;
    sample.loopLengthWords = 32;
    for (int i = 0; i < 64; ++i) sample.data.push_back(static_cast<int8_t>(i < 32 ? 60 : -60));
    song.samples.push_back(sample);
    return song;
}

void AppTest::SetUp() {
    dir = std::make_unique<TempDir>();
    app = std::make_unique<Application>(host, [this] { return makeOutput(); });
    ASSERT_TRUE(app->startUp(std::nullopt));
}

std::unique_ptr<AudioOutput> AppTest::makeOutput() {
    auto made = std::make_unique<NullOutput>();
    // The caller gets ownership of the output; this pointer is good only while that object lives.
    output = made.get();
    return made;
}

void AppTest::TearDown() {
    // The Application goes before the folder its files came from; left to the members'
    // destructors, dir, declared last, would go first.
    app.reset();
    dir.reset();
}

std::filesystem::path AppTest::writeFile(const std::string& name, const std::vector<uint8_t>& bytes) {
    Path path = dir->path() / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

std::filesystem::path AppTest::song(const std::string& name, unsigned orders, bool endAfterOneRow) {
    return writeFile(name, buildMod(testSong(orders, endAfterOneRow)));
}

std::filesystem::path AppTest::playlistFile(const std::string& name, const std::vector<Path>& entries) {
    Playlist list;
    for (const Path& entry : entries) list.addEntry(entry.filename().string(), entry.parent_path().string());
    Path path = dir->path() / name;
    EXPECT_TRUE(list.write(path));
    return path;
}

void AppTest::play(double seconds) {
    Player& player = app->player();
    // The target counts from the frames already played: 2 seconds at 44100 adds 88200. The end of
    // the song also stops the run, as the target may lie beyond it.
    const auto target = player.framesPlayed.load() + static_cast<int64_t>(seconds * player.sampleRate);
    output->run([&] { return player.framesPlayed.load() >= target || player.hasSongEnded(); });
}

void AppTest::playToEnd() {
    Player& player = app->player();
    output->run([&] { return player.hasSongEnded(); });
    ASSERT_TRUE(player.hasSongEnded());
}

void AppTest::ticks(int count) {
    for (int i = 0; i < count; ++i) app->timerTick();
}

std::pair<int, int> AppTest::elementCentre(int element) {
    const Skin& skin = app->mainScreen().skin;
    const SkinElement& e = skin.elements.at(static_cast<size_t>(element));
    // Skin coordinates run upward and pen coordinates downward, so y is flipped: with height 100,
    // bottom 20 and top 40, the centre 30 becomes 100 - 30 - 1 = 69.
    return {(e.left + e.right) >> 1, skin.height - ((e.bottom + e.top) >> 1) - 1};
}

void AppTest::pressElement(int element) {
    auto [x, y] = elementCentre(element);
    app->penDown(x, y);
}

void AppTest::releaseElement(int element) {
    auto [x, y] = elementCentre(element);
    app->penUp(x, y);
}

void AppTest::tap(int element) {
    pressElement(element);
    releaseElement(element);
}

}  // namespace quorvia::test

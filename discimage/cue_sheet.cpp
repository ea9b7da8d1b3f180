// SPDX-License-Identifier: MIT
#include "discimage/cue_sheet.h"

#include <algorithm>
#include <cstring>

#include "discimage/sector_buffer.h"

namespace Ostrak {

namespace {

// One line of the text and its words.
class CueLine {
public:
    struct Word {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };

    std::uint32_t number() const { return number_; }  // 1-based line of the text
    std::uint32_t next() const { return next_; }      // offset after its LF (or the text's end)
    std::size_t wordCount() const { return words_.size(); }
    bool empty() const { return words_.empty(); }
    std::uint32_t wordStart(std::size_t i) const { return words_[i].start; }

    bool is(std::size_t i, const char* expected) const {
        const std::size_t length = std::strlen(expected);
        return i < words_.size() && words_[i].length == length &&
               text_->matchesAt(expected, words_[i].start, static_cast<std::uint32_t>(length));
    }
    String word(std::size_t i) const {
        String out;
        if (i < words_.size() && words_[i].length != 0) {
            text_->substring(words_[i].start, words_[i].length, out);
        }
        return out;
    }

    // Takes the line of text that starts at start as line number; false when it is
    // the last line (no LF ends it).
    bool split(const String& text, std::uint32_t number, std::uint32_t start);

private:
    bool blank(std::uint32_t at) const { return text_->at(at) == ' ' || text_->at(at) == '\t'; }
    // The end of the word that starts at at, and where the next one may start.
    void wordFrom(std::uint32_t at, std::uint32_t end, Word& word, std::uint32_t& after) const;

    const String* text_ = nullptr;
    std::uint32_t number_ = 0;
    std::uint32_t next_ = 0;
    std::vector<Word> words_;
};

bool CueLine::split(const String& text, std::uint32_t number, std::uint32_t start) {
    text_ = &text;
    number_ = number;
    words_.clear();
    const std::uint32_t size = text.size();
    std::uint32_t end = start;
    while (end < size && text_->at(end) != '\n') ++end;
    next_ = end < size ? end + 1 : size;
    std::uint32_t wordsEnd = start;
    while (wordsEnd < end && text_->at(wordsEnd) != '\r') ++wordsEnd;
    std::uint32_t at = start;
    while (at < wordsEnd) {
        if (blank(at)) {
            ++at;
            continue;
        }
        Word word;
        wordFrom(at, wordsEnd, word, at);
        words_.push_back(word);
    }
    return end < size;
}

void CueLine::wordFrom(std::uint32_t at, std::uint32_t end, Word& word,
                       std::uint32_t& after) const {
    std::uint32_t stop = at;
    if (text_->at(at) == '"') {
        // The quoted part is the word; anything glued to its closing quote is skipped.
        word.start = at + 1;
        stop = word.start;
        while (stop < end && text_->at(stop) != '"') ++stop;
        after = stop;
        while (after < end && !blank(after)) ++after;
    } else {
        word.start = at;
        while (stop < end && !blank(stop)) ++stop;
        after = stop;
    }
    word.length = stop - word.start;
}

// The lines of a text in order.
class CueReader {
public:
    explicit CueReader(const String& text) : text_(text) {}

    // The next line; false at the end of the text.
    bool read(CueLine& line) {
        if (done_) return false;
        done_ = !line.split(text_, ++number_, pos_);
        pos_ = line.next();
        return true;
    }
    // The next line with words, skipping empty ones.
    bool readNonEmpty(CueLine& line) {
        while (read(line)) {
            if (!line.empty()) return true;
        }
        return false;
    }

private:
    const String& text_;
    std::uint32_t pos_ = 0;
    std::uint32_t number_ = 0;
    bool done_ = false;
};

bool isDecimal(const String& word, std::uint32_t expected) {
    if (word.empty() || word.size() > 9) return false;
    std::uint32_t value = 0;
    for (std::uint32_t i = 0; i < word.size(); ++i) {
        const char c = word.at(i);
        if (c < '0' || c > '9') return false;
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
    }
    return value == expected;
}

// The lines after the data track, one handler per keyword. A handler returns
// Accepted, Ended (the sheet ends here), Failed (sheet.error is set) or NotMine: a
// line no handler takes is the error of the state it comes in.
class CueTrackParser {
public:
    explicit CueTrackParser(CueSheet& sheet, std::uint32_t firstLine)
        : sheet_(sheet), firstLine_(firstLine) {}

    // Parses every line after the header; false with sheet.error set.
    bool parse(CueReader& reader, std::uint32_t headerEnd);

private:
    enum class Outcome { Accepted, Ended, Failed, NotMine };
    enum class State { BetweenTracks, InTrack };

    Outcome dispatch(const CueLine& line);
    Outcome onFile(const CueLine& line);
    Outcome onTrack(const CueLine& line);
    Outcome onPregap(const CueLine& line);
    Outcome onIndex(const CueLine& line);
    Outcome recordTime(const CueLine& line);
    Outcome fail(CueError error, std::uint32_t lineNumber);

    CueSheet& sheet_;
    std::uint32_t firstLine_;  // line number before the FILE line
    State state_ = State::BetweenTracks;
    std::uint32_t expectedTrack_ = 2;
    std::uint32_t pregap_ = 0;  // of the current track
    bool index00_ = false;      // the current track has its INDEX 00
};

bool CueTrackParser::parse(CueReader& reader, std::uint32_t headerEnd) {
    CueLine line;
    std::uint32_t lastLine = headerEnd;
    while (reader.readNonEmpty(line)) {
        lastLine = line.number();
        switch (dispatch(line)) {
            case Outcome::Accepted:
                break;
            case Outcome::Ended:
                return true;
            case Outcome::Failed:
                return false;
            case Outcome::NotMine:
                fail(state_ == State::BetweenTracks ? kCueTrackExpected : kCueIndexExpected,
                     line.number());
                return false;
        }
    }
    if (state_ == State::InTrack) {
        // The last audio track never got its INDEX 01.
        fail(kCueIndexExpected, lastLine + 1);
        return false;
    }
    return true;
}

CueTrackParser::Outcome CueTrackParser::dispatch(const CueLine& line) {
    struct Handler {
        const char* keyword;
        Outcome (CueTrackParser::*handle)(const CueLine&);
    };
    static constexpr Handler handlers[] = {
        {"FILE", &CueTrackParser::onFile},
        {"TRACK", &CueTrackParser::onTrack},
        {"PREGAP", &CueTrackParser::onPregap},
        {"INDEX", &CueTrackParser::onIndex},
    };
    for (const Handler& handler : handlers) {
        if (line.is(0, handler.keyword)) return (this->*handler.handle)(line);
    }
    return Outcome::NotMine;
}

// FILE name BINARY between tracks: a second data file, whose tracks are not ours.
CueTrackParser::Outcome CueTrackParser::onFile(const CueLine& line) {
    if (state_ != State::BetweenTracks || line.wordCount() != 3 || !line.is(2, "BINARY")) {
        return Outcome::NotMine;
    }
    return Outcome::Ended;
}

// TRACK nn AUDIO, nn the next number in decimal (2, 02 and 002 are all track 2).
CueTrackParser::Outcome CueTrackParser::onTrack(const CueLine& line) {
    if (state_ != State::BetweenTracks || line.wordCount() != 3 ||
        !isDecimal(line.word(1), expectedTrack_) || !line.is(2, "AUDIO")) {
        return Outcome::NotMine;
    }
    ++expectedTrack_;
    pregap_ = 0;
    index00_ = false;
    state_ = State::InTrack;
    return Outcome::Accepted;
}

// PREGAP time, once per track and before its INDEX 00.
CueTrackParser::Outcome CueTrackParser::onPregap(const CueLine& line) {
    if (state_ != State::InTrack || index00_ || pregap_ != 0 || line.wordCount() != 2) {
        return Outcome::NotMine;
    }
    pregap_ = msfTextToLba(line.word(1), true);
    if (pregap_ == 0) return fail(kCueBadPregap, line.number());
    return Outcome::Accepted;
}

// INDEX 00 time (at most once, before INDEX 01), then INDEX 01 time, which ends the
// track.
CueTrackParser::Outcome CueTrackParser::onIndex(const CueLine& line) {
    if (state_ != State::InTrack || line.wordCount() != 3) return Outcome::NotMine;
    if (!index00_ && line.is(1, "00")) {
        index00_ = true;
        return recordTime(line);
    }
    if (!line.is(1, "01")) return Outcome::NotMine;
    const Outcome outcome = recordTime(line);
    state_ = State::BetweenTracks;
    return outcome;
}

CueTrackParser::Outcome CueTrackParser::recordTime(const CueLine& line) {
    const std::uint32_t lba = msfTextToLba(line.word(2), false);
    if (lba == 0) return fail(kCueBadIndexTime, line.number());
    if (sheet_.tracks.size() >= maxCueTracks) return fail(kCueIndexExpected, line.number());
    if (!sheet_.dataTrackEndKnown) {
        sheet_.dataTrackEnd = lba + pregap_;
        sheet_.dataTrackEndKnown = true;
    }
    sheet_.tracks.push_back({line.wordStart(2) - sheet_.storedFrom, lba});
    return Outcome::Accepted;
}

CueTrackParser::Outcome CueTrackParser::fail(CueError error, std::uint32_t lineNumber) {
    sheet_.error = error;
    sheet_.errorLine = lineNumber - firstLine_;
    return Outcome::Failed;
}

// The first line with words and the two lines right after it: FILE name BINARY,
// TRACK 01 MODE2/2352, INDEX 01 00:00:00, each of exactly three words. Returns the
// line number of the INDEX line (0 when the form is wrong) and fills dataFile and
// storedFrom whatever the form.
std::uint32_t parseHeader(CueReader& reader, CueSheet& sheet, const String& text,
                          std::uint32_t& firstLine) {
    CueLine file;
    CueLine track;
    CueLine index;
    const bool haveFile = reader.readNonEmpty(file);
    firstLine = file.number() - 1;
    sheet.dataFile = file.word(1);
    sheet.storedFrom = haveFile ? file.next() : text.size();
    const bool haveAll = haveFile && reader.read(track) && reader.read(index);
    const bool formOk = haveAll && file.wordCount() == 3 && file.is(0, "FILE") &&
                        file.is(2, "BINARY") && track.wordCount() == 3 && track.is(0, "TRACK") &&
                        track.is(1, "01") && track.is(2, "MODE2/2352") && index.wordCount() == 3 &&
                        index.is(0, "INDEX") && index.is(1, "01") && index.is(2, "00:00:00");
    return formOk ? index.number() : 0;
}

// The length of the time word at pos: up to a blank, a line end or a quote.
std::uint32_t timeWordLength(const String& text, std::uint32_t pos) {
    std::uint32_t length = 0;
    while (pos + length < text.size()) {
        const char c = text.at(pos + length);
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"') break;
        ++length;
    }
    return length;
}

}  // namespace

CueSheet parseCueSheet(const String& text) {
    CueSheet sheet;
    CueReader reader(text);
    std::uint32_t firstLine = 0;
    const std::uint32_t headerEnd = parseHeader(reader, sheet, text, firstLine);
    if (headerEnd == 0) {
        sheet.error = kCueHeaderForm;
        return sheet;
    }
    sheet.tracks.reserve(maxCueTracks);
    CueTrackParser(sheet, firstLine).parse(reader, headerEnd);
    return sheet;
}

std::vector<CueFileLine> listCueFiles(const String& text) {
    std::vector<CueFileLine> files;
    CueReader reader(text);
    CueLine line;
    while (reader.readNonEmpty(line)) {
        if (line.is(0, "FILE") && line.wordCount() >= 2) {
            CueFileLine file;
            file.name = line.word(1);
            file.nameStart = line.wordStart(1);
            file.nameLength = file.name.size();
            files.push_back(file);
        } else if (line.is(0, "INDEX") && line.wordCount() == 3 && !files.empty()) {
            const String time = line.word(2);
            const std::uint32_t frames = msfTextToLba(time, true);
            CueFileLine& file = files.back();
            if (frames == 0 && !(time.size() == 8 && time.matchesAt("00:00:00", 0, 8))) continue;
            file.lastIndex = file.indexed ? std::max(file.lastIndex, frames) : frames;
            file.indexed = true;
        }
    }
    return files;
}

void rewriteCueTimes(String& storedText, std::vector<CueTrack>& tracks) {
    std::int64_t shift = 0;
    for (CueTrack& track : tracks) {
        String time;
        lbaToMsfText(track.lba, time);
        track.textOffset = static_cast<std::uint32_t>(track.textOffset + shift);
        const std::uint32_t length = timeWordLength(storedText, track.textOffset);
        std::int64_t delta = 0;
        storedText.replace(track.textOffset, length, time, 0, time.size(), delta);
        shift += delta;
    }
}

}  // namespace Ostrak

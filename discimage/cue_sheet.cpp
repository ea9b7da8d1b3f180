// CUE sheets of PS1 images: one data file, TRACK 01 MODE2/2352 at 00:00:00, then
// audio tracks from 02. The parse finds the data file and the end of the data
// track; writeCue moves the audio INDEX times after a rebuild.
#include <cstring>
#include <vector>

#include "core/errors.h"
#include "discimage/fileiso.h"
#include "discimage/image_io.h"
#include "discimage/sector_buffer.h"

namespace Ostrak {

namespace {

constexpr std::uint32_t maxCueTracks = 128;
constexpr std::uint32_t probeChunkSectors = 4096;
constexpr const char* bareCueText = "  TRACK 01 MODE2/2352\r\n    INDEX 01 00:00:00\r\n";

// The words of one line: separated by blanks and tabs; a word that begins with a
// double quote runs to the next double quote (quotes excluded); a CR ends the line's
// words as its LF does.
struct CueLine {
    std::uint32_t start = 0;   // offset of the line in the text
    std::uint32_t next = 0;    // offset after its LF (the text's size for the last line)
    std::uint32_t number = 0;  // 1-based line number in the file
    std::vector<std::pair<std::uint32_t, std::uint32_t>> words;  // start, length

    bool is(std::size_t i, const char* text) const;
};

class CueReader {
public:
    explicit CueReader(const String& text) : text_(text) {}

    // The next line; false at the end of the text.
    bool read(CueLine& line);
    // The next line with words, skipping empty ones.
    bool readNonEmpty(CueLine& line) {
        while (read(line)) {
            if (!line.words.empty()) return true;
        }
        return false;
    }
    String word(const CueLine& line, std::size_t i) const {
        String out;
        if (i < line.words.size()) text_.substring(line.words[i].first, line.words[i].second, out);
        if (i < line.words.size() && line.words[i].second == 0) out.clear();
        return out;
    }
    const String& text() const { return text_; }

private:
    const String& text_;
    std::uint32_t pos_ = 0;
    std::uint32_t number_ = 0;
    bool done_ = false;
};

const String* currentText = nullptr;

bool CueLine::is(std::size_t i, const char* expected) const {
    const std::size_t length = std::strlen(expected);
    return i < words.size() && words[i].second == length &&
           currentText->matchesAt(expected, words[i].first, static_cast<std::uint32_t>(length));
}

bool CueReader::read(CueLine& line) {
    if (done_) return false;
    const std::uint32_t size = text_.size();
    line.start = pos_;
    line.number = ++number_;
    line.words.clear();
    std::uint32_t end = pos_;
    while (end < size && text_.at(end) != '\n') ++end;
    line.next = end < size ? end + 1 : size;
    done_ = end >= size;
    std::uint32_t at = pos_;
    auto blank = [&](std::uint32_t i) { return text_.at(i) == ' ' || text_.at(i) == '\t'; };
    std::uint32_t wordsEnd = at;
    while (wordsEnd < end && text_.at(wordsEnd) != '\r') ++wordsEnd;
    while (at < wordsEnd) {
        if (blank(at)) {
            ++at;
            continue;
        }
        std::uint32_t start = at;
        std::uint32_t stop;
        if (text_.at(at) == '"') {
            start = at + 1;
            stop = start;
            while (stop < wordsEnd && text_.at(stop) != '"') ++stop;
            at = stop;
            while (at < wordsEnd && !blank(at)) ++at;
        } else {
            stop = at;
            while (stop < wordsEnd && !blank(stop)) ++stop;
            at = stop;
        }
        line.words.emplace_back(start, stop - start);
    }
    pos_ = line.next;
    return true;
}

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

}  // namespace

bool FileIso::parseCue() {
    if (kind_ != kImagePs1) {
        isoEnd_ = imageFileSize_;
        return true;
    }
    String extension = source_->name().fileExtension();
    extension.toLower();
    return extension == "cue" && source_->file() != nullptr ? parseCueSheet() : probeBareImage();
}

bool FileIso::probeBareImage() {
    const std::uint64_t whole = imageFileSize_ / RawSector::size;
    if (whole == 0) {
        errorRecord.raise(ErrorDomain::Iso, 1, source_->name());
        return false;
    }
    // Backwards from the last whole sector, a chunk at a time.
    std::uint64_t end = whole;
    while (end > 0) {
        const std::uint64_t count = std::min<std::uint64_t>(end, probeChunkSectors);
        const std::uint64_t first = end - count;
        if (!source_->read(first * RawSector::size,
                           static_cast<std::uint32_t>(count * RawSector::size), work_)) {
            return false;
        }
        for (std::uint64_t k = count; k-- > 0;) {
            if (hasSync(work_.data() + k * RawSector::size)) {
                isoEnd_ = (first + k + 1) * RawSector::size;
                String& text = cueText_;
                text = bareCueText;
                // The probe's chunk is not kept: an open image holds no read buffer.
                work_.release();
                return true;
            }
        }
        end = first;
    }
    work_.release();
    errorRecord.raise(ErrorDomain::Iso, 1, source_->name());
    return false;
}

bool FileIso::parseCueSheet() {
    const Dir sheet = static_cast<const Dir&>(cueText_);
    tracks_.clear();
    tracks_.reserve(maxCueTracks);
    String& text = cueText_;
    text.clear();
    if (!loadText(cueText_)) {
        return false;
    }
    currentText = &text;
    CueReader reader(text);
    CueLine file;
    CueLine track;
    CueLine index;
    const bool haveFile = reader.readNonEmpty(file);
    const std::uint32_t firstLine = file.number - 1;  // the FILE line is line 1
    const String dataName = reader.word(file, 1);
    const bool haveTrack = haveFile && reader.read(track);
    const bool haveIndex = haveTrack && reader.read(index);
    const std::uint32_t storedFrom = haveFile ? file.next : text.size();
    const bool headerOk = haveIndex && file.words.size() == 3 && file.is(0, "FILE") &&
                          file.is(2, "BINARY") && track.words.size() == 3 && track.is(0, "TRACK") &&
                          track.is(1, "01") && track.is(2, "MODE2/2352") &&
                          index.words.size() == 3 && index.is(0, "INDEX") && index.is(1, "01") &&
                          index.is(2, "00:00:00");
    Dir dataFile = sheet;
    if (!headerOk || !dataFile.dropFileName() || !dataFile.setFileName(dataName)) {
        text.erase(0, storedFrom);
        errorRecord.raise(ErrorDomain::Iso, 7, sheet);
        return false;
    }
    source_ = std::make_unique<FileImage>(dataFile);
    if (!source_->size(imageFileSize_)) {
        text.erase(0, storedFrom);
        return false;
    }
    isoEnd_ = imageFileSize_;

    enum class State { BetweenTracks, InTrack } state = State::BetweenTracks;
    std::uint32_t expectedTrack = 2;
    std::uint32_t pregap = 0;
    bool index00 = false;
    bool anyTime = false;
    CueLine line;
    std::uint32_t lastLine = index.number;
    auto fail = [&](std::uint32_t code, const CueLine& at) {
        text.erase(0, storedFrom);
        errorRecord.raise(ErrorDomain::Iso, code, sheet);
        errorRecord.line = at.number - firstLine;
        return false;
    };
    auto record = [&](const CueLine& at) {
        const std::uint32_t lba = msfTextToLba(reader.word(at, 2), false);
        if (lba == 0) return fail(131, at);
        if (tracks_.size() >= maxCueTracks) return fail(129, at);
        if (!anyTime) {
            // Sector arithmetic is modulo 2^32: a time below the lead-in plus its
            // pregap lands back on the sector it means.
            const std::uint32_t end = lba + pregap;
            isoEnd_ = std::min<std::uint64_t>(std::uint64_t{end} * RawSector::size, imageFileSize_);
            anyTime = true;
        }
        tracks_.push_back({at.words[2].first - storedFrom, lba});
        return true;
    };
    while (reader.readNonEmpty(line)) {
        lastLine = line.number;
        if (state == State::BetweenTracks) {
            if (line.words.size() == 3 && line.is(0, "FILE") && line.is(2, "BINARY")) {
                break;  // a second data file: the rest of the sheet is not ours
            }
            if (line.words.size() != 3 || !line.is(0, "TRACK") ||
                !isDecimal(reader.word(line, 1), expectedTrack) || !line.is(2, "AUDIO")) {
                return fail(128, line);
            }
            ++expectedTrack;
            pregap = 0;
            index00 = false;
            state = State::InTrack;
            continue;
        }
        if (!index00 && pregap == 0 && line.words.size() == 2 && line.is(0, "PREGAP")) {
            pregap = msfTextToLba(reader.word(line, 1), true);
            if (pregap == 0) return fail(130, line);
            continue;
        }
        if (!index00 && line.words.size() == 3 && line.is(0, "INDEX") && line.is(1, "00")) {
            index00 = true;
            if (!record(line)) return false;
            continue;
        }
        if (line.words.size() != 3 || !line.is(0, "INDEX") || !line.is(1, "01")) {
            return fail(129, line);
        }
        if (!record(line)) return false;
        state = State::BetweenTracks;
    }
    if (state == State::InTrack) {
        // The last audio track never got its INDEX 01.
        CueLine after;
        after.number = lastLine + 1;
        return fail(129, after);
    }
    text.erase(0, storedFrom);
    return true;
}

bool FileIso::writeCue(Dir imagePath) {
    if (kind_ != kImagePs1) {
        return true;
    }
    // Times are replaced word for word; a time of 100 minutes or more is longer
    // than the 8 characters it replaces, so later offsets move with it.
    String& text = cueText_;
    std::int64_t shift = 0;
    for (CueTrack& track : tracks_) {
        String time;
        lbaToMsfText(track.lba, time);
        track.textOffset = static_cast<std::uint32_t>(track.textOffset + shift);
        std::uint32_t length = 0;
        while (track.textOffset + length < text.size()) {
            const char c = text.at(track.textOffset + length);
            if (c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '"') break;
            ++length;
        }
        std::int64_t delta = 0;
        text.replace(track.textOffset, length, time, 0, time.size(), delta);
        shift += delta;
    }
    String sheet("FILE \"");
    sheet.append(imagePath.fileNamePart().text()).append("\" BINARY").appendLineEnd();
    sheet.append(text);
    // The extension is replaced only when the file name has one; otherwise the last
    // "." of the path could lie in a folder name.
    const bool hasExtension = std::strchr(imagePath.fileNamePart().c_str(), '.') != nullptr;
    Dir sheetPath = imagePath;
    if (hasExtension) {
        sheetPath.setExtension("cue");
    } else {
        sheetPath.assign(String(imagePath.text()).append(".cue"), kPathFile);
    }
    return writeWhole(sheet, sheetPath);
}

}  // namespace Ostrak

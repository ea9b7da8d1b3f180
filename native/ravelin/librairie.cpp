// SPDX-License-Identifier: MIT
// The native methods of the Java class Librairie. Each entry point converts its
// arguments, runs one operation on the state kept between calls and returns its
// result code.
//
// Any number of Java threads may call in. Each state has its own lock, held for the
// whole operation that uses it, so the calls on one state run one after the other:
// a drive close from one thread waits for the sector read in progress on another,
// and the reads after it find the drive closed; a dump never sees the image half
// closed, and the seek and transfer of one operation are never split by another's.
// Operations on different states do not wait for each other; the offset patch keeps
// no state, and the files it shares with other operations are opened exclusively.
#include <jni.h>

#include <mutex>
#include <string>

#include "native/ravelin/containers.h"
#include "native/ravelin/dumprein.h"
#include "native/ravelin/imagecd.h"
#include "native/ravelin/ipspatch.h"
#include "native/ravelin/workfolder.h"

namespace {

using namespace Ostrak::Ravelin;

// A state and the lock that guards it.
template <typename State>
struct Guarded {
    std::mutex lock;
    State state;

    template <typename Operation>
    jint run(Operation operation) {
        std::lock_guard<std::mutex> hold(lock);
        return operation(state);
    }
};

Guarded<CptState> cpt;
Guarded<DrpState> drp;
Guarded<DumpReinState> dumpRein;
Guarded<ImageCdState> imageCd;

// The bytes of a Java string in the modified UTF-8 form that JNI gives, used as a
// file name unchanged. A null string, or one the VM cannot convert, gives valid()
// false.
class JavaText {
public:
    JavaText(JNIEnv* env, jstring text) : env_(env), text_(text) {
        if (text_ != nullptr) chars_ = env_->GetStringUTFChars(text_, nullptr);
    }
    JavaText(const JavaText&) = delete;
    JavaText& operator=(const JavaText&) = delete;
    ~JavaText() {
        if (chars_ != nullptr) env_->ReleaseStringUTFChars(text_, chars_);
    }
    bool valid() const { return chars_ != nullptr; }
    std::string str() const { return chars_; }

private:
    JNIEnv* env_;
    jstring text_;
    const char* chars_ = nullptr;
};

template <typename Operation>
jint withName(JNIEnv* env, jstring name, Operation operation) {
    JavaText text(env, name);
    if (!text.valid()) return FileNotOpened;
    return operation(text.str());
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_Librairie_cpt_1decompression(JNIEnv* env, jclass, jstring name) {
    return withName(env, name, [](const std::string& n) {
        return cpt.run([&](CptState& s) { return cptSplit(s, kWorkFolder, n); });
    });
}

JNIEXPORT jint JNICALL Java_Librairie_cpt_1compression(JNIEnv* env, jclass, jstring name) {
    return withName(env, name, [](const std::string& n) {
        return cpt.run([&](CptState& s) { return cptRebuild(s, kWorkFolder, n); });
    });
}

JNIEXPORT jint JNICALL Java_Librairie_drp_1decompression(JNIEnv* env, jclass, jstring name) {
    JavaText text(env, name);
    if (!text.valid()) return ImageNotOpened;
    return drp.run([&](DrpState& s) { return drpSplit(s, kWorkFolder, text.str()); });
}

JNIEXPORT jint JNICALL Java_Librairie_drp_1compression(JNIEnv* env, jclass, jstring name) {
    return withName(env, name, [](const std::string& n) {
        return drp.run([&](DrpState& s) { return drpRebuild(s, kWorkFolder, n); });
    });
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1init(JNIEnv* env, jclass, jstring imagePath) {
    JavaText text(env, imagePath);
    if (!text.valid()) return ImageNotOpened;
    return dumpRein.run([&](DumpReinState& s) { return dumpReinInit(s, text.str(), kWorkFolder); });
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1dump(JNIEnv*, jclass, jint index) {
    return dumpRein.run([&](DumpReinState& s) { return dumpReinDump(s, index, kWorkFolder); });
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1rein(JNIEnv*, jclass, jint index) {
    return dumpRein.run([&](DumpReinState& s) { return dumpReinRein(s, index, kWorkFolder); });
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1close(JNIEnv*, jclass) {
    return dumpRein.run([](DumpReinState& s) { return dumpReinClose(s, kWorkFolder); });
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1testDrive(JNIEnv*, jclass, jchar letter) {
    // A UTF-16 unit beyond ASCII names no drive.
    std::string name = letter < 0x80 ? std::string(1, static_cast<char>(letter)) : std::string();
    return imageCd.run([&](ImageCdState& s) { return imageCdTestDrive(s, name); });
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1init(JNIEnv* env, jclass, jstring letter,
                                                    jstring imagePath) {
    JavaText drive(env, letter);
    JavaText image(env, imagePath);
    if (!image.valid()) return FileNotOpened;
    if (!drive.valid()) return NotCdRomDrive;
    return imageCd.run([&](ImageCdState& s) { return imageCdInit(s, drive.str(), image.str()); });
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1nbSectors(JNIEnv*, jclass) {
    return imageCd.run([](ImageCdState& s) { return static_cast<jint>(imageCdSectorCount(s)); });
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1readSector(JNIEnv*, jclass, jint sector) {
    return imageCd.run([&](ImageCdState& s) { return imageCdReadSector(s, sector); });
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1close(JNIEnv*, jclass) {
    return imageCd.run([](ImageCdState& s) { return imageCdClose(s); });
}

JNIEXPORT jint JNICALL Java_Librairie_ips_1appliquer(JNIEnv* env, jclass, jstring name) {
    return withName(env, name,
                    [](const std::string& n) { return applyOffsetPatch(kWorkFolder, n); });
}

}  // extern "C"

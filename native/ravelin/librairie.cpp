// SPDX-License-Identifier: MIT
// The native methods of the Java class Librairie. Each entry point converts its
// arguments, runs one operation on the state kept between calls and returns its
// result code.
//
// Any number of Java threads may call in. The containers, the open disc image and
// the open drive each have a lock, held for the whole operation that uses them, so
// the calls on one of them run one after the other: a drive close from one thread
// waits for the sector read in progress on another, and the reads after it find the
// drive closed; a dump never sees the image half closed, and the seek and transfer of
// one operation are never split by another's. Operations of different groups do not
// wait for each other; the offset patch keeps no state, and the files it shares with
// other operations are opened exclusively.
#include <jni.h>

#include <mutex>
#include <string>

#include "native/ravelin/containers.h"
#include "native/ravelin/dumprein.h"
#include "native/ravelin/imagecd.h"
#include "native/ravelin/ipspatch.h"
#include "native/ravelin/utf16.h"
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

// The containers keep their state on disk, beside their parts; the lock keeps two
// calls from working on one container's files at once.
struct NoState {};

Guarded<NoState> containers;
Guarded<DumpReinState> dumpRein;
Guarded<ImageCdState> imageCd;

// The code every method gives for a null String argument.
constexpr jint kNullArgument = FileNotOpened;

// A Java string as the UTF-8 text of a file name, converted from its UTF-16 units,
// so that a name outside the Basic Multilingual Plane reaches the file system as the
// user typed it. A null string, one with a lone surrogate (no file name can hold it)
// or one the VM cannot hand over gives valid() false.
class JavaText {
public:
    JavaText(JNIEnv* env, jstring text) {
        if (text == nullptr) return;
        const jsize length = env->GetStringLength(text);
        const jchar* units = env->GetStringChars(text, nullptr);
        if (units == nullptr) return;
        valid_ = utf16ToUtf8(std::u16string_view(reinterpret_cast<const char16_t*>(units),
                                                 static_cast<std::size_t>(length)),
                             text_);
        env->ReleaseStringChars(text, units);
    }
    bool valid() const { return valid_; }
    const std::string& str() const { return text_; }

private:
    std::string text_;
    bool valid_ = false;
};

// Runs a container operation on the name.
jint onContainer(JNIEnv* env, jstring name,
                 Result (*operation)(const std::string&, const std::string&)) {
    JavaText text(env, name);
    if (!text.valid()) return kNullArgument;
    return containers.run([&](NoState&) { return operation(kWorkFolder, text.str()); });
}

}  // namespace

extern "C" {

JNIEXPORT jint JNICALL Java_Librairie_cpt_1decompression(JNIEnv* env, jclass, jstring name) {
    return onContainer(env, name, cptSplit);
}

JNIEXPORT jint JNICALL Java_Librairie_cpt_1compression(JNIEnv* env, jclass, jstring name) {
    return onContainer(env, name, cptRebuild);
}

JNIEXPORT jint JNICALL Java_Librairie_drp_1decompression(JNIEnv* env, jclass, jstring name) {
    return onContainer(env, name, drpSplit);
}

JNIEXPORT jint JNICALL Java_Librairie_drp_1compression(JNIEnv* env, jclass, jstring name) {
    return onContainer(env, name, drpRebuild);
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1init(JNIEnv* env, jclass, jstring imagePath) {
    JavaText text(env, imagePath);
    if (!text.valid()) return kNullArgument;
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
    if (!drive.valid() || !image.valid()) return kNullArgument;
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
    JavaText text(env, name);
    if (!text.valid()) return kNullArgument;
    return applyOffsetPatch(kWorkFolder, text.str());
}

}  // extern "C"

namespace {

// jni.h of older JDKs takes the texts of a native method as char*, never writing them.
template <typename Function>
JNINativeMethod bound(const char* name, const char* signature, Function* function) {
    return {const_cast<char*>(name), const_cast<char*>(signature),
            reinterpret_cast<void*>(function)};
}

}  // namespace

extern "C" {

// The same methods for the class of the named package: bound here by name, since
// JNI's export names hold the class's package.
JNIEXPORT jint JNICALL JNI_OnLoad(JavaVM* vm, void*) {
    JNIEnv* env = nullptr;
    if (vm->GetEnv(reinterpret_cast<void**>(&env), JNI_VERSION_1_6) != JNI_OK) return JNI_ERR;
    const char* const kString = "(Ljava/lang/String;)I";
    const JNINativeMethod methods[] = {
        bound("cpt_decompression", kString, Java_Librairie_cpt_1decompression),
        bound("cpt_compression", kString, Java_Librairie_cpt_1compression),
        bound("drp_decompression", kString, Java_Librairie_drp_1decompression),
        bound("drp_compression", kString, Java_Librairie_drp_1compression),
        bound("dumpRein_init", kString, Java_Librairie_dumpRein_1init),
        bound("dumpRein_dump", "(I)I", Java_Librairie_dumpRein_1dump),
        bound("dumpRein_rein", "(I)I", Java_Librairie_dumpRein_1rein),
        bound("dumpRein_close", "()I", Java_Librairie_dumpRein_1close),
        bound("imageCD_testDrive", "(C)I", Java_Librairie_imageCD_1testDrive),
        bound("imageCD_init", "(Ljava/lang/String;Ljava/lang/String;)I",
              Java_Librairie_imageCD_1init),
        bound("imageCD_nbSectors", "()I", Java_Librairie_imageCD_1nbSectors),
        bound("imageCD_readSector", "(I)I", Java_Librairie_imageCD_1readSector),
        bound("imageCD_close", "()I", Java_Librairie_imageCD_1close),
        bound("ips_appliquer", kString, Java_Librairie_ips_1appliquer),
    };
    // The library may be loaded by the class of the unnamed package alone, whose
    // methods bind by their export names; the named class is then absent.
    jclass named = env->FindClass("org/ostrak/ravelin/Librairie");
    if (named == nullptr) {
        env->ExceptionClear();
    } else if (env->RegisterNatives(named, methods, sizeof methods / sizeof methods[0]) != JNI_OK) {
        return JNI_ERR;
    }
    return JNI_VERSION_1_6;
}

}  // extern "C"

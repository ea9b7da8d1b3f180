// The native methods of the Java class Librairie. Each entry point converts its
// arguments, runs one operation on the state kept between calls and returns its
// result code. One caller at a time: the states are not guarded.
#include <jni.h>

#include <string>

#include "native/ravelin/containers.h"
#include "native/ravelin/dumprein.h"
#include "native/ravelin/imagecd.h"
#include "native/ravelin/ipspatch.h"
#include "native/ravelin/workfolder.h"

namespace {

using namespace Ostrak::Ravelin;

CptState cptState;
DrpState drpState;
DumpReinState dumpReinState;
ImageCdState imageCdState;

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
    return withName(env, name,
                    [](const std::string& n) { return cptSplit(cptState, kWorkFolder, n); });
}

JNIEXPORT jint JNICALL Java_Librairie_cpt_1compression(JNIEnv* env, jclass, jstring name) {
    return withName(env, name,
                    [](const std::string& n) { return cptRebuild(cptState, kWorkFolder, n); });
}

JNIEXPORT jint JNICALL Java_Librairie_drp_1decompression(JNIEnv* env, jclass, jstring name) {
    JavaText text(env, name);
    if (!text.valid()) return ImageNotOpened;
    return drpSplit(drpState, kWorkFolder, text.str());
}

JNIEXPORT jint JNICALL Java_Librairie_drp_1compression(JNIEnv* env, jclass, jstring name) {
    return withName(env, name,
                    [](const std::string& n) { return drpRebuild(drpState, kWorkFolder, n); });
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1init(JNIEnv* env, jclass, jstring imagePath) {
    JavaText text(env, imagePath);
    if (!text.valid()) return ImageNotOpened;
    return dumpReinInit(dumpReinState, text.str(), kWorkFolder);
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1dump(JNIEnv*, jclass, jint index) {
    return dumpReinDump(dumpReinState, index, kWorkFolder);
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1rein(JNIEnv*, jclass, jint index) {
    return dumpReinRein(dumpReinState, index, kWorkFolder);
}

JNIEXPORT jint JNICALL Java_Librairie_dumpRein_1close(JNIEnv*, jclass) {
    return dumpReinClose(dumpReinState, kWorkFolder);
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1testDrive(JNIEnv*, jclass, jchar letter) {
    // A UTF-16 unit beyond ASCII names no drive.
    std::string name = letter < 0x80 ? std::string(1, static_cast<char>(letter)) : std::string();
    return imageCdTestDrive(imageCdState, name);
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1init(JNIEnv* env, jclass, jstring letter,
                                                    jstring imagePath) {
    JavaText drive(env, letter);
    JavaText image(env, imagePath);
    if (!image.valid()) return FileNotOpened;
    if (!drive.valid()) return NotCdRomDrive;
    return imageCdInit(imageCdState, drive.str(), image.str());
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1nbSectors(JNIEnv*, jclass) {
    return static_cast<jint>(imageCdSectorCount(imageCdState));
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1readSector(JNIEnv*, jclass, jint sector) {
    return imageCdReadSector(imageCdState, sector);
}

JNIEXPORT jint JNICALL Java_Librairie_imageCD_1close(JNIEnv*, jclass) {
    return imageCdClose(imageCdState);
}

JNIEXPORT jint JNICALL Java_Librairie_ips_1appliquer(JNIEnv* env, jclass, jstring name) {
    return withName(env, name,
                    [](const std::string& n) { return applyOffsetPatch(kWorkFolder, n); });
}

}  // extern "C"

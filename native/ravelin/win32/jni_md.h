// SPDX-License-Identifier: MIT
/* Machine-dependent JNI definitions for Windows, as the JNI documentation states
 * them: exports are dllexport, native methods use the stdcall convention (which
 * x86_64 ignores, so the exported names stay undecorated), jint is 32 bits and
 * jlong 64 bits. */
#ifndef RAVELIN_WIN32_JNI_MD_H
#define RAVELIN_WIN32_JNI_MD_H

#define JNIEXPORT __declspec(dllexport)
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif

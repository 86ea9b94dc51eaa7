// Marks a symbol that a deliverable exports; everything else is built hidden.
#pragma once
#define ORV_EXPORT __attribute__((visibility("default")))
#define ORV_EXTERN_C extern "C" ORV_EXPORT

#pragma once
// The XML library (the system's libxml2), loaded on its first use rather than linked (see
// core/LazyLibrary.h): it builds the camt.053 document tree and reads the exchange-rate answers.
// Its headers give the types and constants only; every call goes through the table.

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/dict.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <string>

#include "core/LazyLibrary.h"

namespace xmllib {

// The library's file name as the dynamic loader finds it (the package's run-time library).
inline constexpr const char* kDefaultName = "libxml2.so.2";

struct Functions {
    decltype(&::xmlNewDoc) xmlNewDoc;
    decltype(&::xmlFreeDoc) xmlFreeDoc;
    decltype(&::xmlDictCreate) xmlDictCreate;
    decltype(&::xmlNewDocNode) xmlNewDocNode;
    decltype(&::xmlNewDocText) xmlNewDocText;
    decltype(&::xmlAddChild) xmlAddChild;
    decltype(&::xmlDocSetRootElement) xmlDocSetRootElement;
    decltype(&::xmlNewNs) xmlNewNs;
    decltype(&::xmlSetNs) xmlSetNs;
    decltype(&::xmlNewProp) xmlNewProp;
    decltype(&::xmlNewNsProp) xmlNewNsProp;
    decltype(&::xmlReadMemory) xmlReadMemory;
    decltype(&::xmlGetLastError) xmlGetLastError;
    decltype(&::xmlDocGetRootElement) xmlDocGetRootElement;
    decltype(&::xmlGetNoNsProp) xmlGetNoNsProp;
    decltype(&::xmlXPathNewContext) xmlXPathNewContext;
    decltype(&::xmlXPathFreeContext) xmlXPathFreeContext;
    decltype(&::xmlXPathRegisterNs) xmlXPathRegisterNs;
    decltype(&::xmlXPathEvalExpression) xmlXPathEvalExpression;
    decltype(&::xmlXPathFreeObject) xmlXPathFreeObject;
    xmlFreeFunc* freeMemory;  // the library's variable xmlFree: frees what the library allocated
};

using Library = lazylib::Library<Functions>;

// The library: loader().library() loads it on the first call (tests name another file with setName).
lazylib::Loader<Functions>& loader();

}  // namespace xmllib

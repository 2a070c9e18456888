/*
 * Pairs the members of the libxml2 function table with the library's exported names and offers one
 * shared loader for them. Code that parses or builds XML goes through loader() to the table, so
 * the program itself has no link-time need of the library.
 */
#include "core/XmlLibrary.h"

namespace xmllib {

namespace {

bool open(const std::string& name, Functions& f, std::string& failure) {
    using lazylib::symbol;
    // The last pair differs from the others: xmlFree is a variable holding a function pointer, so
    // the address found is that of the variable. That is why the member is called freeMemory and
    // users dereference it before calling.
    return lazylib::open(name,
                         {symbol("xmlNewDoc", f.xmlNewDoc),
                          symbol("xmlFreeDoc", f.xmlFreeDoc),
                          symbol("xmlDictCreate", f.xmlDictCreate),
                          symbol("xmlNewDocNode", f.xmlNewDocNode),
                          symbol("xmlNewDocText", f.xmlNewDocText),
                          symbol("xmlAddChild", f.xmlAddChild),
                          symbol("xmlDocSetRootElement", f.xmlDocSetRootElement),
                          symbol("xmlNewNs", f.xmlNewNs),
                          symbol("xmlSetNs", f.xmlSetNs),
                          symbol("xmlNewProp", f.xmlNewProp),
                          symbol("xmlNewNsProp", f.xmlNewNsProp),
                          symbol("xmlReadMemory", f.xmlReadMemory),
                          symbol("xmlGetLastError", f.xmlGetLastError),
                          symbol("xmlDocGetRootElement", f.xmlDocGetRootElement),
                          symbol("xmlGetNoNsProp", f.xmlGetNoNsProp),
                          symbol("xmlXPathNewContext", f.xmlXPathNewContext),
                          symbol("xmlXPathFreeContext", f.xmlXPathFreeContext),
                          symbol("xmlXPathRegisterNs", f.xmlXPathRegisterNs),
                          symbol("xmlXPathEvalExpression", f.xmlXPathEvalExpression),
                          symbol("xmlXPathFreeObject", f.xmlXPathFreeObject),
                          symbol("xmlFree", f.freeMemory)},
                         failure) != nullptr;
}

}  // namespace

lazylib::Loader<Functions>& loader() {
    // A local static does not depend on the order in which other files initialise their globals.
    static lazylib::Loader<Functions> l(kDefaultName, open);
    return l;
}

}  // namespace xmllib

// Whether a text is one JSON document, by json-c's strict parser: what the tests and the
// fuzz harness hold kavri-inspect's --json output to.  Only where json-c was found
// (KAVRI_HAVE_JSONC); elsewhere they skip the check.
#pragma once

#ifdef KAVRI_HAVE_JSONC

#include <json-c/json_object.h>
#include <json-c/json_tokener.h>

#include <string>

// 'kavriJsonParses()' - True when text is exactly one JSON value (white space around it
// allowed) in well-formed UTF-8; else false, with json-c's reason in *why.
inline bool kavriJsonParses(const std::string &text, std::string *why = nullptr)
{
    const size_t end = text.find_last_not_of(" \t\r\n");
    const std::string value = end == std::string::npos ? std::string() : text.substr(0, end + 1);
    json_tokener *tok = json_tokener_new();
    if (!tok) {
        if (why)
            *why = "out of memory";
        return false;
    }
    json_tokener_set_flags(tok, JSON_TOKENER_STRICT | JSON_TOKENER_VALIDATE_UTF8);
    json_object *obj = json_tokener_parse_ex(tok, value.data(), (int)value.size());
    const json_tokener_error error = json_tokener_get_error(tok);
    const bool whole = obj && error == json_tokener_success && json_tokener_get_parse_end(tok) == value.size();
    if (!whole && why)
        *why = error == json_tokener_success ? std::string("text after the value")
                                             : std::string(json_tokener_error_desc(error)) + " at byte " +
                                                   std::to_string(json_tokener_get_parse_end(tok));
    json_object_put(obj);
    json_tokener_free(tok);
    return whole;
}

#endif

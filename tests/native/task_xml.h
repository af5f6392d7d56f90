#pragma once

// A task definition read back as the task scheduler reads it: a real XML
// parser (libxml2), with the scheduler's namespace.

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <optional>
#include <string>

// The text of the element at `path` below <Task> ("Settings/Priority"),
// with entities resolved; none when the definition is no XML or has no
// such element. The definition's text is UTF-8 whatever its declaration
// says, as the program hands it over.
inline std::optional<std::string> taskElement(const std::string& definition, const std::string& path) {
  xmlDocPtr doc = xmlReadMemory(definition.data(), static_cast<int>(definition.size()), "task.xml", "UTF-8",
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
  if (!doc) return std::nullopt;
  std::optional<std::string> text;
  if (xmlXPathContextPtr xpath = xmlXPathNewContext(doc)) {
    xmlXPathRegisterNs(xpath, BAD_CAST "t", BAD_CAST "http://schemas.microsoft.com/windows/2004/02/mit/task");
    std::string query = "/t:Task";
    std::size_t from = 0;
    while (from <= path.size()) {
      const std::size_t slash = path.find('/', from);
      const std::string step = path.substr(from, slash == std::string::npos ? std::string::npos : slash - from);
      query += step.front() == '@' ? "/" + step : "/t:" + step;
      if (slash == std::string::npos) break;
      from = slash + 1;
    }
    if (xmlXPathObjectPtr found = xmlXPathEvalExpression(BAD_CAST query.c_str(), xpath)) {
      if (found->nodesetval && found->nodesetval->nodeNr == 1) {
        xmlChar* content = xmlNodeGetContent(found->nodesetval->nodeTab[0]);
        if (content) text = reinterpret_cast<const char*>(content);
        xmlFree(content);
      }
      xmlXPathFreeObject(found);
    }
    xmlXPathFreeContext(xpath);
  }
  xmlFreeDoc(doc);
  return text;
}

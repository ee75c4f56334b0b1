// CSVXHSMethodXML::Initialize from the host's text and from a file, and the text
// it builds from what it read (see DocumentFuzz.h for what must hold).
#include "fuzz/DocumentFuzz.h"
#include "xmlmodel/SVXHSMethodXML.h"

SVX_DOCUMENT_FUZZ_TARGET(CSVXHSMethodXML)

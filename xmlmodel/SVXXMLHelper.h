// SVXXMLHelper: the XML documents of the headspace sampler (method,
// configuration, status detail, post-run report) and the common utilities.
#pragma once

#include "xmlmodel/CustomException.h"
#include "xmlmodel/NQXSVXCommon.h"
#include "xmlmodel/SVXHSConfigXML.h"
#include "xmlmodel/SVXHSMethodXML.h"
#include "xmlmodel/SVXHSReportXML.h"
#include "xmlmodel/SVXHSStatusXML.h"
#include "xmlmodel/XMLDocument.h"

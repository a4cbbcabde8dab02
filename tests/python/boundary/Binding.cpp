// A binding that stands on the command line, which the boundary check must refuse.
#include <string>

#include "Beam.h"
#include "DoseReportCli.h"

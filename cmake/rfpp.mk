# Make rules for C++ sources with refinements (<name>.rf), installed with rfpp
# as <prefix>/share/rfpp/rfpp.mk. A Makefile includes it:
#
#   RFPP ?= rfpp
#   include $(dir $(shell command -v $(RFPP)))../share/rfpp/rfpp.mk
#
# and then lists objects built from .rf files like any others. Two flows:
#
# - RFPP_FLOW = compile (the default): each .o is compiled through rfpp,
#   which maps the compiler's diagnostics to the .rf lines and fails on any
#   compiler output (a failed run removes the object, so that the next make
#   tries again);
# - RFPP_FLOW = generate: rfpp only writes the .cc, with line directives, and
#   Make's own rule compiles it; the .cc files are kept.
#
# rfpp's messages come in the compiler's form (--gnu-messages), so that
# editors and IDEs find the .rf file, line and column of each. RFPP_FLAGS
# gives rfpp's own options (--cxx-functions, say).

RFPP ?= rfpp
RFPP_FLOW ?= compile
RFPP_FLAGS ?=

ifeq ($(RFPP_FLOW),generate)
%.cc: %.rf
	$(RFPP) $(strip --gnu-messages --translate-only --line-directives $(RFPP_FLAGS)) $*

# Keep the generated files: they are not rebuilt unless their .rf changes.
.SECONDARY:
else
%.o: %.rf
	$(RFPP) $(strip --gnu-messages $(RFPP_FLAGS) -compiler $(CXX) $(CPPFLAGS) $(CXXFLAGS)) -c -o $@ $*
endif

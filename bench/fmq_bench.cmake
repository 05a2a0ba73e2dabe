# SPDX-License-Identifier: Apache-2.0
# The message queue's block throughput beside a plain memcpy (the floor) and
# Boost's single-producer single-consumer queue (header-only, benchmark only).
camdev34_add_bench(NAME fmq_bench SOURCES fmq_bench.cpp USES hostplatform_fmq)

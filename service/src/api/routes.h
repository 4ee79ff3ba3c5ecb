#pragma once
// One registration function per call area. Later areas add theirs and a line in register_all_routes.
#include "api/context.h"
#include "http/router.h"

namespace zorva {

void register_connection_routes(Router& router, ServiceContext& context);
// Hands the connect path its SSH tunnels (api/tunnels.cpp); registering the connection routes does it.
void install_tunnels();
void register_schema_routes(Router& router, ServiceContext& context);
void register_query_routes(Router& router, ServiceContext& context);
void register_saved_query_routes(Router& router, ServiceContext& context);
void register_navicat_routes(Router& router, ServiceContext& context);
void register_job_routes(Router& router, ServiceContext& context);
void register_audit_routes(Router& router, ServiceContext& context);
void register_redis_routes(Router& router, ServiceContext& context);
void register_mongo_routes(Router& router, ServiceContext& context);
void register_ddl_routes(Router& router, ServiceContext& context);
void register_http_client_routes(Router& router, ServiceContext& context);
void register_monitor_routes(Router& router, ServiceContext& context);
void register_ssh_routes(Router& router, ServiceContext& context);
void register_compare_routes(Router& router, ServiceContext& context);
void register_cron_routes(Router& router, ServiceContext& context);
void register_all_routes(Router& router, ServiceContext& context);

}  // namespace zorva

// Every call area registers its routes here.
#include "api/routes.h"

namespace zorva {

void register_all_routes(Router& router, ServiceContext& context) {
  register_connection_routes(router, context);
  register_schema_routes(router, context);
  register_query_routes(router, context);
  register_saved_query_routes(router, context);
  register_navicat_routes(router, context);
  register_job_routes(router, context);
  register_audit_routes(router, context);
  register_redis_routes(router, context);
  register_mongo_routes(router, context);
  register_ddl_routes(router, context);
  register_http_client_routes(router, context);
  register_monitor_routes(router, context);
  register_ssh_routes(router, context);
  register_compare_routes(router, context);
  register_cron_routes(router, context);
}

}  // namespace zorva
